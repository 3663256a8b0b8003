# Keystroke to glyph, Drav's prompt beside xterm's shell on one X server with openbox: each
# terminal in turn gets the focus, settles, and takes 15 keys from the probe.
# Usage: bash keystroke_latency.sh DRAV_BINARY PROBE_BINARY
. "$(dirname "$0")/x_terminals.sh"
DRAV=$1
PROBE=$2
bench_home terminal
openbox >/dev/null 2>&1 & WM=$!
sleep 0.5
measure() {
  local name=$1 pattern=$2 pid=$3 win
  win=$(window_of "$pattern")
  [ -n "$win" ] || { echo "keystroke_latency: no window for $name"; return 1; }
  xdotool windowactivate --sync "$win" >/dev/null 2>&1
  wait_settled "$pid" 60 >/dev/null
  sleep 1
  "$PROBE" --probe "$name" "$win" 15
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
}
"$DRAV" >/dev/null 2>&1 & D=$!
measure drav '^Drav$' $D
xterm -T bench-xterm -geometry 140x45 & X=$!
measure xterm bench-xterm $X
cleanup_bench $D $X $WM
