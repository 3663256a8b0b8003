#!/bin/bash
# The tools panel's Memory tab before consent, in the real window: the chord opens the panel,
# a click on the Memory icon shows the consent card, whose paragraph must wrap inside the card's
# column (14 points in from each side of the 290-point panel) instead of running off the
# panel's edge. Prints where the paragraph's text ends and how many lines it takes.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{}'
eval "$(xdotool getwindowgeometry --shell "$win")"
sleep 1
xdotool key ctrl+shift+backslash
# The panel's left edge and its strip's top, found as tools_panel_window.sh finds them.
left=""
top=""
for _ in $(seq 1 100); do
  left=$(xpixels rows "${WIDTH}x1+${X}+$((Y + HEIGHT - 40))" 5 5 5 | awk -v x0="$X" '{ print $3 - x0; exit }')
  if [ -n "$left" ]; then
    top=$(xpixels rows "1x141+$((X + left + 21))+$((Y + 20))" 42 42 42 | awk -v y0="$Y" '{ print $1 - y0 - 5; exit }')
  fi
  [ -n "$top" ] && break
  sleep 0.2
done
echo "panel_left=${left:-none} panel_top=${top:-none}"
[ -z "$top" ] && { kill $PID $WM; exit 0; }
# The Memory icon: the fifth of the strip, 28 apart from 21.
xdotool mousemove $((X + left + 21 + 4 * 28)) $((Y + top + 16))
sleep 0.3
xdotool mousedown 1
sleep 0.15
xdotool mouseup 1
xdotool mousemove $((X + 20)) $((Y + HEIGHT - 20))
sleep 1.5
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUT/memory-consent.png"
convert "$OUT/memory-consent.png" -depth 8 rgb:"$OUT/memory-consent.rgb" 2>/dev/null
# The paragraph's muted grey (dark theme #9b9b9b and the edges of its strokes) below the title
# and above "Got it" (the accent blue), within the panel.
python3 - "$OUT/memory-consent.rgb" "$WIDTH" "$left" "$top" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
w, left, top = map(int, sys.argv[2:5])
h = len(d) // (3 * w)
def px(x, y):
    i = (y * w + x) * 3
    return tuple(d[i:i + 3])
def grey(c):
    return c[0] > 70 and max(c) - min(c) < 10
accent = [y for y in range(top + 40, min(h, top + 300)) for x in range(left, left + 290)
          if px(x, y)[2] > 200 and px(x, y)[0] < 160]
stop = min(accent) if accent else top + 200
rows = [y for y in range(top + 62, stop) if any(grey(px(x, y)) for x in range(left + 1, left + 289))]
right = max((x for y in rows for x in range(left + 1, left + 289) if grey(px(x, y))), default=left) - left
lines = sum(1 for i, y in enumerate(rows) if i == 0 or y - rows[i - 1] > 2)
print(f"text_right={right}")
print(f"text_lines={lines}")
PY
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
