#!/bin/bash
# The what's-new sheet in the real window, opened from the account menu: its header band shows
# at the right edge, its copy button puts the version on the clipboard, Escape closes it.
# Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$win")"
. "$(dirname "$0")/../../support/screen_box.sh"
find_disc
open_menu_at $(((dx0 + dx1) / 2)) $(((dy0 + dy1) / 2))
echo "menu=$menu"
# Signed out, "What's new" is two rows above "Keyboard shortcuts" (see shortcuts_window.sh):
# 221 above the fill's bottom.
xdotool mousemove $((X + (mx0 + mx1) / 2)) $((Y + my1 - 221))
sleep 0.3
xdotool click 1
# The sheet: min(0.42 × width, 360) wide at the right edge; its header band's dark fill.
sw=$(( WIDTH * 42 / 100 < 360 ? WIDTH * 42 / 100 : 360 ))
left=$((WIDTH - sw))
echo "band=$(wait_count band -gt 3000 20 20 21 $left 35 $WIDTH 120)"
# The footer's links are the lowest rows of the link colour; the version row lies just above
# them, and its copy button is the rightmost light mark in that row. The band can show a frame
# before the footer does, so the shot is read until the button is found.
find_copy() {
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUT/sheet.png" 2>/dev/null
  convert "$OUT/sheet.png" -depth 8 rgb:"$OUT/sheet.rgb" 2>/dev/null
  python3 - "$OUT/sheet.rgb" "$WIDTH" "$left" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
w, left = int(sys.argv[2]), int(sys.argv[3])
h = len(d) // (3 * w)
px = lambda x, y: d[(y * w + x) * 3:(y * w + x) * 3 + 3]
def link(c): return abs(c[0] - 129) < 30 and abs(c[1] - 147) < 30 and c[2] > 200
rows = [y for y in range(h) if any(link(px(x, y)) for x in range(left, min(left + 200, w)))]
if not rows:
    print("0 0")
    sys.exit()
links_top = rows[-1]
while links_top - 1 in rows: links_top -= 1
band = range(links_top - 20, links_top - 4)
xs = [x for y in band for x in range(left, min(left + 100, w)) if min(px(x, y)) > 90]
ys = [y for y in band for x in range(left, min(left + 100, w)) if min(px(x, y)) > 90]
print(max(xs) - 6, (min(ys) + max(ys)) // 2) if xs else print("0 0")
PY
}
for _ in $(seq 1 40); do
  read -r cx cy <<<"$(find_copy)"
  [ "${cx:-0}" != 0 ] && break
  sleep 0.25
done
echo "copy_at=$cx,$cy"
xdotool mousemove $((X + cx)) $((Y + cy))
sleep 0.3
xdotool click 1
clip=""
for _ in $(seq 1 50); do
  clip=$(timeout 5 xclip -o -selection clipboard 2>/dev/null)
  [ -n "$clip" ] && break
  sleep 0.2
done
echo "clipboard=$clip"
xdotool key --window "$win" Escape
echo "band_closed=$(wait_count band_closed -lt 500 20 20 21 $left 35 $WIDTH 120)"
close_by_button || kill -9 $PID
kill $WM 2>/dev/null
