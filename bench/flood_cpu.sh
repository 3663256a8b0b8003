# CPU time of a window while a command floods it with output, and in the second after the
# output stops: Drav (first start, one shell pane) beside xterm, each alone with openbox on the
# X server, typing the same flood at its prompt. What a window costs is its own process and
# the X server's work for it, so both count. The shell and `yes` are left out: Drav reaps each
# command it ran, which would add `yes`'s own CPU to Drav's waited-for children, so the children
# are left out for both windows. The flood goes through tee, which counts the bytes each window
# took in: how fast the window got through it per CPU second is printed beside xterm's.
# Usage: bash flood_cpu.sh DRAV_BINARY
. "$(dirname "$0")/x_terminals.sh"
DRAV=$1
bench_home terminal
CPU_GOAL="CPU during a yes flood, window and X server, <= 1.2x xterm's"
TAIL_GOAL="ticks in the second after the flood <= 2"
# An early end (a window that never showed) still lists both goals, as missed.
verdicts=
trap '[ -n "$verdicts" ] || printf "target %s: missed (no figure)\n" "$CPU_GOAL" "$TAIL_GOAL"' EXIT
start_wm || echo "flood_cpu: openbox did not start"
# The X server xvfb-run started for this script.
XS=""
for p in $(pgrep -P "$PPID" 2>/dev/null); do [ "$(cat "/proc/$p/comm" 2>/dev/null)" = Xvfb ] && XS=$p; done
[ -n "$XS" ] || echo "flood_cpu: no X server process found; its share counts as 0"
x_ticks() { if [ -n "$XS" ]; then own_cpu_ticks "$XS"; else echo 0; fi; }
# Prints "FLOOD_TICKS TAIL_TICKS SERVER_TICKS BYTES" for the program already started as $1 with
# window $2, the bytes counted into file $3.
flood() {
  local pid=$1 win=$2 out=$3 t0 t1 t2 s0 s1
  xdotool windowactivate --sync "$win" >/dev/null 2>&1
  wait_settled "$pid" 60 >/dev/null
  # --foreground: an interactive shell puts the whole line in one process group, which timeout
  # would otherwise signal too, tee and wc with it.
  xdotool type --delay 20 "timeout --foreground 5 yes | tee /dev/stderr | wc -c > $out" 2>/dev/null
  sleep 0.5
  t0=$(own_cpu_ticks "$pid"); s0=$(x_ticks)
  xdotool key Return 2>/dev/null
  sleep 5.3
  t1=$(own_cpu_ticks "$pid"); s1=$(x_ticks)
  sleep 1
  t2=$(own_cpu_ticks "$pid")
  # A slow window is still taking in what tee wrote; the count comes once it has all of it, and
  # the rate takes all the CPU spent on it.
  local bytes="" t3 s3
  for _ in $(seq 1 200); do bytes=$(tr -dc 0-9 < "$out" 2>/dev/null); [ -n "$bytes" ] && break; sleep 0.1; done
  t3=$(own_cpu_ticks "$pid"); s3=$(x_ticks)
  echo "$((t1 - t0)) $((t2 - t1)) $((s1 - s0)) ${bytes:-0} $((t3 - t0 + s3 - s0))"
}
"$DRAV" >/dev/null 2>&1 & D=$!
DW=$(window_of '^Drav$')
[ -n "$DW" ] || { echo "flood_cpu: no Drav window"; cleanup_bench $D $WM; exit 1; }
read -r d_own d_tail d_server d_bytes d_all < <(flood $D "$DW" "$BENCH_HOME/drav.bytes")
kill $D 2>/dev/null; sleep 0.3; kill -9 $D 2>/dev/null; wait $D 2>/dev/null
xterm -T bench-xterm -geometry 140x45 & X=$!
XW=$(window_of bench-xterm)
[ -n "$XW" ] || { echo "flood_cpu: no xterm window"; cleanup_bench $X $WM; exit 1; }
read -r x_own x_tail x_server x_bytes x_all < <(flood $X "$XW" "$BENCH_HOME/xterm.bytes")
cleanup_bench $X $WM
d_flood=$((d_own + d_server)); x_flood=$((x_own + x_server))
echo "flood_cpu during 5 s of yes, window + X server: drav $(secs $d_flood) s ($(secs $d_own) + $(secs $d_server))," \
  "xterm $(secs $x_flood) s ($(secs $x_own) + $(secs $x_server)); in the second after: drav $d_tail ticks, xterm $x_tail ticks"
per_cpu() { awk -v b="$1" -v t="$2" -v k="$TICKS" 'BEGIN { if (t > 0) printf "%.1f", b / 1e6 / (t / k); else print "-" }'; }
echo "flood_cpu bytes taken in: drav $d_bytes ($(per_cpu "$d_bytes" "$d_all") MB per CPU second of window and X server)," \
  "xterm $x_bytes ($(per_cpu "$x_bytes" "$x_all") MB per CPU second)"
met() { if [ "$1" = 1 ]; then echo met; else echo missed; fi; }
ratio_ok=$(awk -v d="$d_flood" -v x="$x_flood" 'BEGIN { print (d <= 1.2 * (x > 0 ? x : 1)) ? 1 : 0 }')
echo "target $CPU_GOAL: $(met "$ratio_ok") (drav $(secs $d_flood) s beside xterm $(secs $x_flood) s)"
echo "target $TAIL_GOAL: $(met "$([ "$d_tail" -le 2 ] && echo 1)") ($d_tail ticks)"
verdicts=1
[ "$ratio_ok" = 1 ] && [ "$d_tail" -le 2 ]
