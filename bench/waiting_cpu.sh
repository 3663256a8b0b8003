# CPU time while commands wait: a pane running `sleep 30` and a pane running python3 at its
# prompt, Drav (split in two) beside kitty (two windows of one kitty), over the same 10 s.
# Usage: bash waiting_cpu.sh DRAV_BINARY
. "$(dirname "$0")/x_terminals.sh"
DRAV=$1
bench_home terminal
openbox >/dev/null 2>&1 & WM=$!
"$DRAV" >/dev/null 2>&1 & D=$!
win=$(window_of '^Drav$')
[ -n "$win" ] || { echo "waiting_cpu: no Drav window"; cleanup_bench $D $WM; exit 1; }
wait_settled $D 60 >/dev/null
xdotool windowactivate --sync "$win" >/dev/null 2>&1
sleep 0.5
xdotool type --delay 30 'sleep 30'
xdotool key Return
sleep 1
xdotool key ctrl+shift+d
sleep 1.5
xdotool type --delay 30 'python3 -q'
xdotool key Return
# Both commands run under this Drav: its children's children.
running() { pgrep -f "$1" | while read -r p; do
  q=$p; while [ -n "$q" ] && [ "$q" -gt 1 ]; do [ "$q" = "$D" ] && { echo yes; break 2; }
  q=$(awk '{print $4}' /proc/$q/stat 2>/dev/null); done; done; }
for _ in $(seq 1 100); do [ -n "$(running '^sleep 30$')" ] && [ -n "$(running '^python3 -q$')" ] && break; sleep 0.1; done
[ -n "$(running '^sleep 30$')" ] || echo "waiting_cpu: sleep did not start in Drav"
[ -n "$(running '^python3 -q$')" ] || echo "waiting_cpu: python3 did not start in Drav"
printf 'layout splits\nlaunch sleep 30\nlaunch python3 -q\n' > "$HOME/kitty.session"
kitty -T bench-kitty --session "$HOME/kitty.session" >/dev/null 2>&1 & K=$!
[ -n "$(window_of bench-kitty)" ] || echo "waiting_cpu: no kitty window"
sleep 3
d0=$(cpu_ticks $D); k0=$(cpu_ticks $K)
sleep 10
d1=$(cpu_ticks $D); k1=$(cpu_ticks $K)
awk -v d=$((d1 - d0)) -v k=$((k1 - k0)) -v t="$TICKS" 'BEGIN {
  printf "waiting_cpu over 10 s (sleep 30 + python3 at its prompt): drav %.3f s (%.1f %% of a core), kitty %.3f s (%.1f %%) (goal: drav <= 5 %%)\n",
    d / t, 100 * d / t / 10, k / t, 100 * k / t / 10 }'
[ -n "${WAITING_SHOT:-}" ] && import -window root "$WAITING_SHOT"
cleanup_bench $D $K $WM
