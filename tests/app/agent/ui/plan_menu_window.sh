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
xdotool mousemove $((WX + WW / 2)) $((WY + WH - 95)) click 1
sleep 0.5
xdotool type --delay 20 "plan the release"
sleep 0.3
xdotool key Return
wait_for_relay "plan the release" || echo "prompt_sent=no"
wait_for_relay 'tool_result' || echo "tool_result=no"
xdotool mousemove $((WX + 20)) $((WY + 60))
# The code frame, once two readings of its size and place agree (the panel may still be sliding
# in on a loaded machine, which keeps its size and moves it).
code_frame() {
  local last=-1
  for _ in $(seq 1 150); do
    read -r code fx _ fy <<<"$(box_of "42 42 42")"
    [ "$code" -gt 2000 ] && [ "$code $fx $fy" = "$last" ] && break
    last="$code $fx $fy"
    sleep 0.3
  done
}
code=0 plus_px=0
# The to-do's "+" handle shows while the pointer is on its row, 27 left of the code frame's
# left edge plus 10; its menu's tenth row, "Text", adds an empty paragraph that takes the cursor.
# A hover that a loaded machine drew late leaves the handle unshown for the click: tried again.
for _ in 1 2 3; do
  code_frame
  xdotool mousemove $((fx + 80)) $((fy + 12)) sleep 0.4 mousemove $((fx - 17)) $((fy + 12)) sleep 0.4 mousedown 1 sleep 0.15 mouseup 1
  for _ in $(seq 1 25); do
    read -r plus_px _ _ _ <<<"$(box_of "29 29 29")"
    [ "$plus_px" -gt 100 ] && break
    sleep 0.2
  done
  [ "$plus_px" -gt 100 ] && break
  xdotool mousemove $((WX + 20)) $((WY + 60))
done
echo "code_pixels=$code"
echo "plus_menu_pixels=$plus_px"
import -window root "$OUT/plan-plus-menu.png" 2>/dev/null
xdotool mousemove $((fx - 27 + 8 + 60)) $((fy + 26 + 8 + 9 * 30 + 15)) sleep 0.4 mousedown 1 sleep 0.15 mouseup 1
sleep 0.5
xdotool type --delay 60 "/h"
# The "/" menu (its popup fill, #1D1D1D) is up while the query matches.
for _ in $(seq 1 25); do
  read -r menu_px _ _ _ <<<"$(box_of "29 29 29")"
  [ "$menu_px" -gt 50 ] && break
  sleep 0.2
done
echo "menu_pixels=$menu_px"
import -window root "$OUT/plan-slash-menu.png" 2>/dev/null
xdotool type --delay 60 "2"
sleep 0.3
xdotool key Return
for _ in $(seq 1 25); do
  read -r menu_gone _ _ _ <<<"$(box_of "29 29 29")"
  [ "$menu_gone" -lt 40 ] && break
  sleep 0.2
done
echo "menu_after=$menu_gone"
xdotool type --delay 60 "Goals"
sleep 0.3
xdotool key shift+Home
# The toolbar is the only popup now: its fill (#1D1D1D) gives its corner; the bold button's
# centre is 8 + 65 right of its left edge and 8 + 14 below its top. A selection a loaded
# machine lost (the keys came while the typing was still being taken) is made once more.
tn=0
for try in 1 2; do
  if [ "$try" -gt 1 ]; then
    xdotool key End
    sleep 0.3
    xdotool key shift+Home
  fi
  for _ in $(seq 1 25); do
    read -r tn tx ty <<<"$(popup_of "29 29 29")"
    [ "$tn" -gt 2000 ] && break 2
    sleep 0.2
  done
done
echo "toolbar_pixels=$tn"
import -window root "$OUT/plan-toolbar.png" 2>/dev/null
if [ "$tn" -gt 2000 ]; then
  xdotool mousemove $((tx + 8 + 65)) $((ty + 8 + 14)) sleep 0.3 mousedown 1 sleep 0.15 mouseup 1
  sleep 0.5
fi
import -window root "$OUT/plan-bold.png" 2>/dev/null
# The more button (46 left of the panel's right edge), then its second row "Copy as Markdown".
xdotool mousemove $((WX + WW - 46)) $((WY + 35 + 17)) sleep 0.3 mousedown 1 sleep 0.15 mouseup 1
# Its popup fill (#1D1D1D) once up.
for _ in $(seq 1 25); do
  read -r n _ _ _ <<<"$(box_of "29 29 29")"
  [ "$n" -gt 10000 ] && break
  sleep 0.2
done
xdotool mousemove $((WX + WW - 274 + 108)) $((WY + 35 + 35 + 2 + 8 + 45)) sleep 0.3 mousedown 1 sleep 0.15 mouseup 1
clip=""
for _ in $(seq 1 25); do
  clip=$(timeout 5 xclip -o -selection clipboard 2>/dev/null | tr '\n' '|')
  [ -n "$clip" ] && break
  sleep 0.2
done
echo "clip=[$clip]"
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
