#!/bin/bash
# The plan editor's insert menu and selection toolbar in the real window: a written plan shows
# in the side panel; the to-do's "+" menu adds a paragraph after it, where "/h2" and Return
# make a level-2 heading; "Goals" typed into it and selected shows the toolbar, whose bold
# button wraps the word. The more-menu's "Copy as Markdown" then reads the plan back.
# RELAY_LOG is the fake relay's log.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/plan_panel.sh"
start_agent_window "$DRAV" "$OUT"
send_plan_prompt "plan the release"
code_frame
# The to-do's "+" menu; its "Text" row adds an empty paragraph that takes the cursor.
plus_px=0
press_plus_handle
plus_up() { read -r plus_px _ _ _ <<<"$(box_of "29 29 29")"; [ "$plus_px" -gt 100 ]; }
await 60 plus_up
echo "plus_menu_pixels=$plus_px"
import -window root "$OUT/plan-plus-menu.png" 2>/dev/null
choose_plus_text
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
type_in_panel "Goals" 60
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
# The more menu's second row, "Copy as Markdown".
more_menu_row 45 more_menu
print_clip
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
