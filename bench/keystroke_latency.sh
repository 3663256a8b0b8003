# Keystroke to glyph, Drav's prompt beside xterm's shell on one X server with openbox: both
# windows open and settled, then the probe types into each in turn.
# Usage: bash keystroke_latency.sh DRAV_BINARY PROBE_BINARY
. "$(dirname "$0")/x_terminals.sh"
DRAV=$1
PROBE=$2
bench_home terminal
start_wm || { echo "keystroke_latency: openbox did not start"
  echo "target keystroke to glyph within 3 ms of xterm: missed (no window manager)"
  cleanup_bench ${WM:-}; exit 1; }
"$DRAV" >/dev/null 2>&1 & D=$!
xterm -T bench-xterm -geometry 140x45 & X=$!
DW=$(window_of '^Drav$')
XW=$(window_of bench-xterm)
[ -n "$DW" ] && [ -n "$XW" ] || {
  echo "keystroke_latency: no window (drav '$DW', xterm '$XW')"
  echo "target keystroke to glyph within 3 ms of xterm: missed (a window did not open)"
  cleanup_bench $D $X $WM; exit 1; }
wait_settled "$D" 60 >/dev/null
wait_settled "$X" 60 >/dev/null
"$PROBE" --probe 15 drav "$DW" xterm "$XW"; RC=$?
cleanup_bench $D $X $WM
exit $RC
