#!/bin/bash
# The agent pane at the window's smallest size: the window is shrunk to 560 x 400 as a user
# drags it; the landing page must stop above the composer and the empty prompt box must show
# its placeholder on one row. Then a split leaves a pane so narrow that the chips take two
# lines, and the blue send chip of typed text must stand whole above the footer.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{}'
xdotool windowsize "$win" 560 400
eval "$(xdotool getwindowgeometry --shell "$win")"
for _ in $(seq 1 50); do
  eval "$(xdotool getwindowgeometry --shell "$win")"
  [ "$WIDTH" -le 600 ] && break
  sleep 0.1
done
echo "size=${WIDTH}x${HEIGHT}"
WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
# Off the pane, so no hover card covers the composer.
xdotool mousemove $((WX + 60)) $((WY + WH - 20))
sleep 2
import -window root "$OUT/narrow-landing.png" 2>/dev/null
# The prompt box is the run of its fill (22 22 22) down a column through the pane; above it,
# the 14 rows under the landing must hold no key cap (42 42 42) of the landing's hints, and
# inside it the grey placeholder must take one run of rows only.
convert "$OUT/narrow-landing.png" -depth 8 rgb:"$OUT/narrow-landing.rgb" 2>/dev/null
python3 - "$OUT/narrow-landing.rgb" "$WX" "$WY" "$WW" "$WH" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
def px(x, y):
    i = (y * 1280 + x) * 3
    return tuple(data[i:i + 3])
wx, wy, ww, wh = map(int, sys.argv[2:6])
cx = wx + ww - 140
rows = [y for y in range(wy, wy + wh) if px(cx, y) == (22, 22, 22)]
if not rows:
    print("box=none")
    sys.exit()
top, bot = rows[0], rows[-1]
left = cx
while left > wx and px(left - 1, top + 2) == (22, 22, 22):
    left -= 1
right = cx
while right < wx + ww - 1 and px(right + 1, top + 2) == (22, 22, 22):
    right += 1
print(f"box={left},{top},{right},{bot}")
caps = sum(1 for y in range(top - 14, top) for x in range(left, right) if px(x, y) == (42, 42, 42))
print(f"caps_above_box={caps}")
def grey(c):
    return c[0] > 60 and abs(c[0] - c[1]) < 4 and abs(c[1] - c[2]) < 8
# Left of the expand button, which is grey too.
text_rows = [y for y in range(top, bot + 1) if any(grey(px(x, y)) for x in range(left + 4, right - 40))]
runs = sum(1 for i, y in enumerate(text_rows) if i == 0 or y - text_rows[i - 1] > 2)
print(f"placeholder_runs={runs}")
PY
xdotool key --window "$win" ctrl+shift+d
sleep 1.5
xdotool type --delay 40 "hi"
sleep 1.5
import -window root "$OUT/narrow-split.png" 2>/dev/null
# The send chip is filled blue once the box holds text; the footer's top line must lie under it.
convert "$OUT/narrow-split.png" -depth 8 rgb:"$OUT/narrow-split.rgb" 2>/dev/null
python3 - "$OUT/narrow-split.rgb" "$WX" "$WY" "$WW" "$WH" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
def px(x, y):
    i = (y * 1280 + x) * 3
    return tuple(data[i:i + 3])
wx, wy, ww, wh = map(int, sys.argv[2:6])
xs = range(wx + ww * 3 // 4, wx + ww - 4)
rows = [y for y in range(wy, wy + wh) if any(px(x, y) == (2, 34, 226) for x in xs)]
print(f"send_rows={len(rows)}")
if rows:
    print(f"send_bottom={rows[-1] - wy}")
# The footer's top line (30 30 30) across the right pane.
lines = [y for y in range(wy, wy + wh) if all(px(x, y) == (30, 30, 30) for x in xs)]
if lines:
    print(f"footer_line={lines[-1] - wy}")
PY
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
