#!/bin/bash
# The model menu in the smallest window (560 by 400): a prompt answered by the fake relay, then
# a click on the composer's model chip; the open menu's box (its fill, found on the shot) and the
# window's right edge. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{}'
shrink_to_minimum || { stop_drav; exit 1; }
echo "size=${WIDTH}x${HEIGHT}"
send_prompt
# The turn has ended once the conversation is saved; then the pane holds still.
data="${XDG_DATA_HOME:+$XDG_DATA_HOME/drav}"
data="${data:-$HOME/.local/share/drav}"
wait_until 'ls "$data"/accounts/*/conversations/*.json >/dev/null 2>&1' || echo "saved=no"
xdotool mousemove $((X + WIDTH / 2)) $((Y + 120))
wait_settled "$((WIDTH - 200))x$((HEIGHT - 35))+$((X + 200))+$((Y + 35))" 2
window_shot answered
# The chips' row: 100 in from the window's right edge lies on the model chip (left of the
# dictation, attach and send chips); its fill (17 17 17), broken by its label's glyphs, is the
# only one of that colour in the column.
read -r chip_top chip_bottom <<<"$(xpixels vruns "1x$((HEIGHT - 35))+$((X + WIDTH - 100))+$((Y + 35))" 3 17 17 17 |
  awk 'NR == 1 { t = $1 } { b = $2 } END { print t + 0, b + 0 }')"
echo "chip=$((chip_top - Y)) $((chip_bottom - Y))"
chip_y=$(((chip_top + chip_bottom) / 2))
# The menu's fill (29 29 29) runs down most of the window's column 300 once it is open.
click_control $((X + WIDTH - 100)) "$chip_y"
menu_column="1x$((HEIGHT - 35))+$((X + 300))+$((Y + 35))"
if wait_until '[ "$(xpixels count "$menu_column" 29 29 29 | cut -d" " -f1)" -gt 100 ]'; then
  echo "opened=yes"
else
  echo "opened=no"
fi
wait_settled "${WIDTH}x${HEIGHT}+${X}+${Y}" 2
window_shot menu
python3 - "$OUT/menu.rgb" "$WIDTH" "$HEIGHT" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
w, h = int(sys.argv[2]), int(sys.argv[3])
px = lambda x, y: d[(y * w + x) * 3:(y * w + x) * 3 + 3]
fill = bytes([29, 29, 29])
# The menu's box: the first and last of its fill along the rows that hold 300 or more of it
# (no other part of the window fills that much of a row with it), in the window's own columns.
left = right = None
for y in range(h):
    xs = [x for x in range(w) if px(x, y) == fill]
    if len(xs) >= 300:
        left = xs[0] if left is None else min(left, xs[0])
        right = xs[-1] if right is None else max(right, xs[-1])
if left is None:
    print("menu=none"); sys.exit()
print(f"menu_left={left}")
print(f"menu_right={right}")
print(f"menu_width={right - left + 1}")
PY
stop_drav
