# CPU time while a command waits: python3 at its own prompt in a Drav pane beside the same in
# kitty, over the same stretches. Goal: Drav at most 0.5 % of a core and within 0.5 points of kitty.
# Usage: bash waiting_cpu.sh DRAV_BINARY
. "$(dirname "$0")/x_terminals.sh"
DRAV=$1
PY=/usr/bin/python3
bench_home terminal
start_wm || echo "waiting_cpu: openbox did not start"
"$DRAV" >/dev/null 2>&1 & D=$!
win=$(window_of '^Drav$')
[ -n "$win" ] || { echo "waiting_cpu: no Drav window"; cleanup_bench $D $WM; exit 1; }
wait_settled $D 60 >/dev/null
xdotool windowactivate --sync "$win" >/dev/null 2>&1
sleep 0.5
xdotool type --delay 30 "$PY -q"
xdotool key Return
# The command runs under this Drav: one of its children's children.
running() { pgrep -f "$1" | while read -r p; do
  q=$p; while [ -n "$q" ] && [ "$q" -gt 1 ]; do [ "$q" = "$D" ] && { echo yes; break 2; }
  q=$(awk '{print $4}' /proc/$q/stat 2>/dev/null); done; done; }
for _ in $(seq 1 100); do [ -n "$(running "^$PY -q$")" ] && break; sleep 0.1; done
[ -n "$(running "^$PY -q$")" ] || { echo "waiting_cpu: python3 did not start in Drav: missed"; cleanup_bench $D $WM; exit 1; }
kitty -T bench-kitty $PY -q >/dev/null 2>&1 & K=$!
[ -n "$(window_of bench-kitty)" ] || echo "waiting_cpu: no kitty window"
sleep 3
# Two stretches of 10 s: the first while both carets still blink after the typing (Drav's stops
# 10 s after the last key, kitty's after 15 s), the second once they have settled.
d0=$(cpu_ticks $D); k0=$(cpu_ticks $K)
sleep 10
d1=$(cpu_ticks $D); k1=$(cpu_ticks $K)
sleep 10
d2=$(cpu_ticks $D); k2=$(cpu_ticks $K)
awk -v da=$((d1 - d0)) -v ka=$((k1 - k0)) -v db=$((d2 - d1)) -v kb=$((k2 - k1)) -v t="$TICKS" 'BEGIN {
  pa = 100 * da / t / 10; qa = 100 * ka / t / 10; pb = 100 * db / t / 10; qb = 100 * kb / t / 10
  met = (pb <= 0.5 && pb <= qb + 0.5 && pa <= qa + 0.5) ? "met" : "missed"
  printf "waiting_cpu, python3 at its prompt, 10 s while the carets blink: drav %.3f s (%.2f %% of a core), kitty %.3f s (%.2f %%)\n",
    da / t, pa, ka / t, qa
  printf "waiting_cpu, python3 at its prompt, the next 10 s: drav %.3f s (%.2f %% of a core), kitty %.3f s (%.2f %%)\n",
    db / t, pb, kb / t, qb
  printf "waiting_cpu goal: drav <= 0.5 %% once settled, and within 0.5 points of kitty in both: %s\n", met
  exit met == "met" ? 0 : 2 }'
rc=$?
[ -n "${WAITING_SHOT:-}" ] && import -window root "$WAITING_SHOT"
cleanup_bench $D $K $WM
exit $rc
