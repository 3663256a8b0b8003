# An idle window's CPU time: Drav (first start, one pane) beside xterm, alacritty and kitty,
# all on one X server. Each is left to settle after its window appears; then the CPU time of
# all four is read over the same 30 seconds.
# Usage: bash idle_cpu.sh DRAV_BINARY
. "$(dirname "$0")/x_terminals.sh"
DRAV=$1
bench_home
"$DRAV" >/dev/null 2>&1 & D=$!
xterm -T bench-xterm & X=$!
alacritty -t bench-alacritty >/dev/null 2>&1 & A=$!
kitty -T bench-kitty >/dev/null 2>&1 & K=$!
for name in '^Drav$' bench-xterm bench-alacritty bench-kitty; do
  [ -n "$(window_of "$name")" ] || echo "idle_cpu: no window for $name"
done
settle=$(wait_settled $D 60)
sleep 2
d0=$(cpu_ticks $D); x0=$(cpu_ticks $X); a0=$(cpu_ticks $A); k0=$(cpu_ticks $K)
sleep 30
d1=$(cpu_ticks $D); x1=$(cpu_ticks $X); a1=$(cpu_ticks $A); k1=$(cpu_ticks $K)
echo "idle_cpu over 30 s after settling ($settle s): drav $(secs $((d1 - d0))) s, xterm $(secs $((x1 - x0))) s," \
  "alacritty $(secs $((a1 - a0))) s, kitty $(secs $((k1 - k0))) s (goal: drav <= 0.1 s)"
cleanup_bench $D $X $A $K
