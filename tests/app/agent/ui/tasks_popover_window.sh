#!/bin/bash
# The tasks popover in the real window: a prompt sent to the fake relay brings back a task
# list and keeps the turn running, so the footer shows its working face; a click on the chips'
# task count opens the popover. The footer's chips must read the same with the popover open as
# after it closed, and the popover's long task texts must wrap inside it. RELAY_LOG is the fake
# relay's log.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{}'
eval "$(xdotool getwindowgeometry --shell "$win")"
WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
shot() {
  import -window root -crop "${WW}x${WH}+${WX}+${WY}" +repage "$OUT/$1.png"
  convert "$OUT/$1.png" -depth 8 rgb:"$OUT/$1.rgb" 2>/dev/null
}
wait_prompt_box || echo "prompt_box=no"
xdotool mousemove $((WX + WW / 2)) $((WY + WH - 95)) click 1
sleep 0.5
xdotool type --delay 20 "do the tasks"
sleep 0.3
xdotool key Return
wait_for_relay "do the tasks" || echo "prompt_sent=no"
# The chips' row while a turn runs: the fourth chip from the left (folder, autonomy, plan
# mode, tasks) is the task count. Chips start where the pane's fill (5 5 5) meets an outline.
chip=""
for _ in $(seq 1 60); do
  sleep 0.5
  shot running
  chip=$(python3 - "$OUT/running.rgb" "$WW" "$((WH - 69))" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
w, y = int(sys.argv[2]), int(sys.argv[3])
def px(x):
    i = (y * w + x) * 3
    return tuple(d[i:i + 3])
starts = [x for x in range(w // 4, w // 2) if px(x - 1) == (5, 5, 5) and px(x) == (42, 42, 42)]
print(starts[3] + 20 if len(starts) >= 4 else "")
PY
)
  [ -n "$chip" ] && break
done
echo "tasks_chip=${chip:-none}"
[ -z "$chip" ] && { kill $PID $WM; exit 1; }
# The popover's column, 4 points inside its left edge: its tallest run of the popover fill
# (#161616), and the pixel the fill is read at below.
COLX=$((WX + chip - 20 + 4))
fill_run() {
  xpixels vruns "1x$((WH - 80))+$COLX+$WY" 1 22 22 22 | awk '$2 - $1 + 1 > n { n = $2 - $1 + 1 } END { print n + 0 }'
}
under=$(xpixels at $COLX $((WY + WH - 100)))
xdotool mousemove $((WX + chip)) $((WY + WH - 69))
sleep 0.3
xdotool mousedown 1
sleep 0.1
xdotool mouseup 1
xdotool mousemove $((WX + 60)) $((WY + WH - 20))
# Open once two readings 0.2 apart agree on its height.
last=-1
for _ in $(seq 1 50); do
  now=$(fill_run)
  [ "$now" -gt 0 ] && [ "$now" = "$last" ] && break
  last=$now
  sleep 0.2
done
shot open
xdotool key Escape
# Gone once the point under it shows what it showed before, twice.
same=0
for _ in $(seq 1 50); do
  sleep 0.2
  if [ "$(xpixels at $COLX $((WY + WH - 100)))" = "$under" ]; then same=$((same + 1)); else same=0; fi
  [ $same -ge 2 ] && break
done
shot closed
# The footer's chips (its right end) in both shots, and the popover's height: the run of its
# fill down the column 4 points inside its left edge (the chip's), left of the marks and texts.
python3 - "$OUT/open.rgb" "$OUT/closed.rgb" "$WW" "$WH" "$chip" <<'PY'
import sys
a, b = open(sys.argv[1], 'rb').read(), open(sys.argv[2], 'rb').read()
w, h, chip = int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
def px(d, x, y):
    i = (y * w + x) * 3
    return tuple(d[i:i + 3])
changed = sum(1 for y in range(h - 35, h - 10) for x in range(w - 270, w - 10)
              if max(abs(p - q) for p, q in zip(px(a, x, y), px(b, x, y))) > 40)
print(f"footer_changed={changed}")
x = chip - 20 + 4
fill = px(a, x, h - 100)
rows = [y for y in range(0, h - 80) if px(a, x, y) == fill]
run, best = 0, 0
for i, y in enumerate(rows):
    run = run + 1 if i and y == rows[i - 1] + 1 else 1
    best = max(best, run)
print(f"popover_fill={' '.join(map(str, fill))}")
print(f"popover_height={best}")
PY
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
