# A binary flood in the real window: Drav (first start, one shell pane) with its frame log on
# (DRAV_FRAME_LOG), `cat` of 3 MB of noise typed at its prompt, every frame from the Return until
# three seconds after the output ended read from the log. xterm takes the same flood on the same
# server, and the time each took to show it all is printed side by side.
# Usage: bash binary_flood_window.sh DRAV_BINARY NOISE_FILE
. "$(dirname "$0")/x_terminals.sh"
DRAV=$1
NOISE=$2
bench_home terminal
start_wm || echo "binary_flood_window: openbox did not start"
# Types the flood into window $2 of process $1; prints "BEGIN_US END_US" on the frame log's
# clock: the Return, and the moment the shell ran the next command, once the window had taken
# all the output.
flood() {
  local pid=$1 win=$2 done_file=$BENCH_HOME/done.$1 t0 i
  xdotool windowactivate --sync "$win" >/dev/null 2>&1
  wait_settled "$pid" 60 >/dev/null
  xdotool type --delay 20 "cat $NOISE; /usr/bin/python3 -c 'import time; print(time.monotonic_ns() // 1000)' > $done_file" 2>/dev/null
  sleep 0.5
  t0=$(mono_us)
  xdotool key Return 2>/dev/null
  for i in $(seq 1 600); do [ -s "$done_file" ] && break; sleep 0.1; done
  echo "$t0 $(cat "$done_file" 2>/dev/null || echo 0)"
}
FRAMES=$BENCH_HOME/frames.log
# Kept for a look when BENCH_FRAMES_COPY names a file.
DRAV_FRAME_LOG=$FRAMES "$DRAV" >/dev/null 2>&1 & D=$!
DW=$(window_of '^Drav$')
[ -n "$DW" ] || { echo "binary_flood_window: no Drav window"; echo "target binary flood in the real window, every frame <= 16 ms: missed (no window)"; cleanup_bench $D $WM; exit 1; }
read -r d_begin d_end < <(flood $D "$DW")
sleep 3
kill $D 2>/dev/null; sleep 0.3; kill -9 $D 2>/dev/null; wait $D 2>/dev/null
xterm -T bench-xterm -geometry 140x45 & X=$!
XW=$(window_of bench-xterm)
x_begin=0 x_end=0
[ -n "$XW" ] && read -r x_begin x_end < <(flood $X "$XW")
cleanup_keep() { for p in "$@"; do kill "$p" 2>/dev/null; done; sleep 0.3; for p in "$@"; do kill -9 "$p" 2>/dev/null; done; wait 2>/dev/null; }
cleanup_keep $X $WM
secs_between() { awk -v a="$1" -v b="$2" 'BEGIN { if (a > 0 && b > a) printf "%.2f", (b - a) / 1e6; else print "-" }'; }
echo "binary_flood_window: 3 MB of noise shown in drav $(secs_between "$d_begin" "$d_end") s, xterm $(secs_between "$x_begin" "$x_end") s"
if [ "$d_end" = 0 ] || [ ! -s "$FRAMES" ]; then
  echo "target binary flood in the real window, every frame <= 16 ms: missed (the flood did not finish or no frame was logged)"
  rm -rf "$BENCH_HOME"; exit 1
fi
# Frames that ended between the Return and three seconds after the output ended; a line of the
# log is "BEGAN_US ENDED_US PRESENTED".
summary=$(awk -v from="$d_begin" -v to="$((d_end + 3000000))" '$2 >= from && $2 <= to { print ($2 - $1) / 1000 }' "$FRAMES" |
  sort -n | awk '{ v[n++] = $1; if ($1 > 16) over++ }
  END { if (n == 0) print "0 0 0 0 0"; else printf "%d %d %.1f %.1f %.1f\n", n, over, v[n - 1], v[int(n * 0.5)], v[int(n * 0.99)] }')
read -r n over max p50 p99 <<< "$summary"
[ -n "${BENCH_FRAMES_COPY:-}" ] && cp "$FRAMES" "$BENCH_FRAMES_COPY" && echo "$d_begin $d_end" >> "$BENCH_FRAMES_COPY.span"
rm -rf "$BENCH_HOME"
echo "binary_flood_window frames of drav: $n, $over over 16 ms, longest $max ms, median $p50 ms, p99 $p99 ms"
met=missed; [ "$n" -gt 0 ] && [ "$over" = 0 ] && met=met
echo "target binary flood in the real window, every frame <= 16 ms: $met (longest $max ms, $over of $n frames over 16 ms)"
[ "$met" = met ]
