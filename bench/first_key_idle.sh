# The first key after idle: Drav (first start, one shell pane) and xterm open side by side on one
# X server with openbox, both settled, Drav focused; the probe waits IDLE seconds touching
# neither, then types into Drav, then into xterm, then more keys into each in turn.
# Usage: bash first_key_idle.sh DRAV_BINARY PROBE_BINARY IDLE_SECONDS KEYS
. "$(dirname "$0")/x_terminals.sh"
DRAV=$1
PROBE=$2
IDLE=$3
KEYS=$4
bench_home terminal
start_wm || { echo "first_key_idle: openbox did not start"
  echo "target first key after ${IDLE} s idle <= the next keys' median + 2 ms: missed (no window manager)"
  cleanup_bench ${WM:-}; exit 1; }
xterm -T bench-xterm -geometry 100x20+700+450 & X=$!
"$DRAV" >/dev/null 2>&1 & D=$!
DW=$(window_of '^Drav$')
XW=$(window_of bench-xterm)
[ -n "$DW" ] && [ -n "$XW" ] || {
  echo "first_key_idle: no window (drav '$DW', xterm '$XW')"
  echo "target first key after ${IDLE} s idle <= the next keys' median + 2 ms: missed (no window)"
  cleanup_bench $D $X $WM; exit 1; }
wait_settled "$D" 60 >/dev/null
wait_settled "$X" 60 >/dev/null
"$PROBE" --first-key "$IDLE" "$KEYS" drav "$DW" xterm "$XW"; RC=$?
cleanup_bench $D $X $WM
exit $RC
