# CPU time of a window while a command floods it with output, and in the second after the
# output stops: Drav (first start, one shell pane) beside xterm, each alone with openbox on the
# X server, typing the same `timeout 5 yes` at its prompt. Only the window's own process is
# counted, not the shell or `yes`: Drav reaps each command it ran, which would add `yes`'s own
# CPU to Drav's waited-for children, so the children are left out for both windows.
# Usage: bash flood_cpu.sh DRAV_BINARY
. "$(dirname "$0")/x_terminals.sh"
DRAV=$1
bench_home terminal
openbox >/dev/null 2>&1 & WM=$!
sleep 0.5
# Prints "FLOOD_TICKS TAIL_TICKS" for the program already started as $1 with window $2.
flood() {
  local pid=$1 win=$2 t0 t1 t2
  xdotool windowactivate --sync "$win" >/dev/null 2>&1
  wait_settled "$pid" 60 >/dev/null
  xdotool type --delay 20 'timeout 5 yes' 2>/dev/null
  sleep 0.5
  t0=$(own_cpu_ticks "$pid")
  xdotool key Return 2>/dev/null
  sleep 5.3
  t1=$(own_cpu_ticks "$pid")
  sleep 1
  t2=$(own_cpu_ticks "$pid")
  echo "$((t1 - t0)) $((t2 - t1))"
}
"$DRAV" >/dev/null 2>&1 & D=$!
DW=$(window_of '^Drav$')
[ -n "$DW" ] || { echo "flood_cpu: no Drav window"; cleanup_bench $D $WM; exit 1; }
read -r d_flood d_tail < <(flood $D "$DW")
kill $D 2>/dev/null; sleep 0.3; kill -9 $D 2>/dev/null; wait $D 2>/dev/null
xterm -T bench-xterm -geometry 140x45 & X=$!
XW=$(window_of bench-xterm)
[ -n "$XW" ] || { echo "flood_cpu: no xterm window"; cleanup_bench $X $WM; exit 1; }
read -r x_flood x_tail < <(flood $X "$XW")
cleanup_bench $X $WM
echo "flood_cpu during 5 s of yes: drav $(secs $d_flood) s, xterm $(secs $x_flood) s; in the second after: drav $d_tail ticks, xterm $x_tail ticks"
met() { if [ "$1" = 1 ]; then echo met; else echo missed; fi; }
ratio_ok=$(awk -v d="$d_flood" -v x="$x_flood" 'BEGIN { print (d <= 1.2 * (x > 0 ? x : 1)) ? 1 : 0 }')
echo "target CPU during a yes flood <= 1.2x xterm's: $(met "$ratio_ok") (drav $(secs $d_flood) s beside xterm $(secs $x_flood) s)"
echo "target ticks in the second after the flood <= 2: $(met "$([ "$d_tail" -le 2 ] && echo 1)") ($d_tail ticks)"
[ "$ratio_ok" = 1 ] && [ "$d_tail" -le 2 ]
