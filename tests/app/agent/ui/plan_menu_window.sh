#!/bin/bash
# The plan editor's insert menu and selection toolbar in the real window: a written plan shows
# in the side panel; the to-do's "+" menu adds a paragraph after it, where "/h2" and Return
# make a level-2 heading; "Goals" typed into it and selected shows the toolbar, whose bold
# button wraps the word. The more-menu's "Copy as Markdown" then reads the plan back.
# RELAY_LOG is the fake relay's log.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../../support/start_drav.sh"
. "$(dirname "$0")/window_signs.sh"
start_drav "$DRAV" "$OUT" '{}'
eval "$(xdotool getwindowgeometry --shell "$win")"
WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
# Pixels of one colour ("R G B") in the window's right third (where the plan panel sits), as
# "count min-x min-y max-y" in screen points.
box_of() {
  # shellcheck disable=SC2086
  xpixels rows "$((WW / 3))x${WH}+$((WX + WW * 2 / 3))+${WY}" $1 |
    awk '{ n += $2; if (!k || $3 < mx) mx = $3; if (!k) ny = $1; my = $1; k = 1 }
      END { if (!n) print 0, 0, 0, 0; else print n, mx, ny, my }'
}
# A popup's corner: of the rows holding over 100 pixels of the colour, the top one and the
# leftmost pixel ("count left top").
popup_of() {
  # shellcheck disable=SC2086
  xpixels rows "$((WW / 3))x${WH}+$((WX + WW * 2 / 3))+${WY}" $1 |
    awk '$2 > 100 { k += $2; if (top == "") top = $1; if (left == "" || $3 < left) left = $3 }
      END { if (!k) print 0, 0, 0; else print k, left, top }'
}
wait_prompt_box || echo "prompt_box=no"
press_at $((WX + WW / 2)) $((WY + WH - 95))
sleep 0.5
xdotool type --delay 20 "plan the release"
sleep 0.3
xdotool key Return
wait_for_relay "plan the release" || echo "prompt_sent=no"
wait_for_relay 'tool_result' || echo "tool_result=no"
xdotool mousemove $((WX + 20)) $((WY + 60))
# The code frame, once two readings of its size and place with frames of the window's between
# them agree (the panel may still be sliding in on a loaded machine, which keeps its size and
# moves it).
code=0 plus_px=0
code_seen() { read -r code _ _ _ <<<"$(box_of "42 42 42")"; [ "$code" -gt 2000 ]; }
await 60 code_seen
frame_read() { box_of "42 42 42" | awk '{ print $1, $2, $4 }'; }
read -r code fx fy <<<"$(settled 60 frame_read)"
echo "code_pixels=$code"
# The to-do's "+" handle shows while the pointer is on its row, 27 left of the code frame's
# left edge plus 10: the pointer goes onto the row, the handle is clicked once it has drawn
# there; its menu's tenth row, "Text", adds an empty paragraph that takes the cursor.
handle="20x24+$((fx - 27))+$fy"
bare=$(area_hash "$handle")
xdotool mousemove $((fx + 80)) $((fy + 12))
await 60 '[ "$(area_hash "$handle")" != "$bare" ]' || echo "handle=no"
press_at $((fx - 17)) $((fy + 12))
plus_up() { read -r plus_px _ _ _ <<<"$(box_of "29 29 29")"; [ "$plus_px" -gt 100 ]; }
await 60 plus_up
echo "plus_menu_pixels=$plus_px"
import -window root "$OUT/plan-plus-menu.png" 2>/dev/null
press_at $((fx - 27 + 8 + 60)) $((fy + 26 + 8 + 9 * 30 + 15))
# The menu gone is the sign that the new paragraph holds the cursor.
popup_px() { box_of "29 29 29" | cut -d' ' -f1; }
await 60 '[ "$(popup_px)" -lt 40 ]' || echo "plus_menu_closed=no"
xdotool type --delay 60 "/h"
# The "/" menu (its popup fill, #1D1D1D) is up while the query matches.
await 60 '[ "$(popup_px)" -gt 50 ]'
menu_px=$(popup_px)
echo "menu_pixels=$menu_px"
import -window root "$OUT/plan-slash-menu.png" 2>/dev/null
# "2" narrows the menu to Heading 2; Return, once its rows have settled, chooses it.
was=$(settled 10 popup_px)
xdotool type --delay 60 "2"
await 30 '[ "$(settled 10 popup_px)" != "$was" ]' || echo "menu_narrowed=no"
xdotool key Return
await 60 '[ "$(popup_px)" -lt 40 ]'
menu_gone=$(popup_px)
echo "menu_after=$menu_gone"
# The heading's word, selected once it is drawn (the panel's pixels hold still).
panel="$((WW / 3))x${WH}+$((WX + WW * 2 / 3))+${WY}"
was=$(area_hash "$panel")
xdotool type --delay 60 "Goals"
await 60 '[ "$(area_hash "$panel")" != "$was" ]' || echo "typed=no"
wait_settled "$panel" || echo "typed_settled=no"
xdotool key shift+Home
# The toolbar is the only popup now: its fill (#1D1D1D) gives its corner; the bold button's
# centre is 8 + 65 right of its left edge and 8 + 14 below its top.
tn=0
toolbar_up() { read -r tn tx ty <<<"$(popup_of "29 29 29")"; [ "$tn" -gt 2000 ]; }
await 60 toolbar_up
echo "toolbar_pixels=$tn"
import -window root "$OUT/plan-toolbar.png" 2>/dev/null
if [ "$tn" -gt 2000 ]; then
  read -r tn tx ty <<<"$(settled 10 'popup_of "29 29 29"')"
  press_at $((tx + 8 + 65)) $((ty + 8 + 14))
  # The word redrawn bold (the copy below reads it back).
  wait_settled "$panel"
fi
import -window root "$OUT/plan-bold.png" 2>/dev/null
# The more button (46 left of the panel's right edge), then its second row "Copy as Markdown".
press_at $((WX + WW - 46)) $((WY + 35 + 17))
# Its popup fill (#1D1D1D) once up.
await 60 '[ "$(popup_px)" -gt 10000 ]' || echo "more_menu=no"
press_at $((WX + WW - 274 + 108)) $((WY + 35 + 35 + 2 + 8 + 45))
clip=""
clip_read() {
  clip=$(timeout 5 xclip -o -selection clipboard 2>/dev/null | tr '\n' '|')
  [ -n "$clip" ]
}
await 60 clip_read
echo "clip=[$clip]"
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
