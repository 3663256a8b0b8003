#!/bin/bash
# The plan editor's "/" menu, selection toolbar and "Show in Drav Drive" in the real window: a
# written plan shows in the side panel; the to-do's "+" menu adds a paragraph where "/h" opens
# the "/" menu, Escape closes it and "x" typed next lands in the block. The word selected shows
# the toolbar; a click in the composer takes it away; selected again, the toolbar goes when the
# window's resize moves the panel. The more menu's "Copy as Markdown" reads the plan back and
# its "Show in Drav Drive" opens the saved plan in the Drive editor. RELAY_LOG is the fake
# relay's log. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/plan_panel.sh"
start_agent_window "$DRAV" "$OUT"
send_plan_prompt "plan the release"
code_frame
# The to-do's "+" menu; its "Text" row adds an empty paragraph that takes the cursor.
press_plus_handle
await 60 '[ "$(popup_px)" -gt 100 ]' || echo "plus_menu=no"
choose_plus_text
# "/h" opens the "/" menu; Escape closes it; "x" typed then lands in the paragraph.
xdotool type --delay 60 "/h"
await 60 '[ "$(popup_px)" -gt 50 ]'
echo "slash_menu=$(popup_px)"
xdotool key Escape
await 60 '[ "$(popup_px)" -lt 40 ]'
echo "slash_after_escape=$(popup_px)"
type_in_panel "x" 20
import -window root "$OUT/plan-typed.png" 2>/dev/null
# The paragraph's text selected: the toolbar (the only popup) shows.
xdotool key shift+Home
tn=0 tx=0 ty=0
toolbar_up() { read -r tn tx ty <<<"$(popup_of "29 29 29")"; [ "$tn" -gt 2000 ]; }
await 60 toolbar_up
echo "toolbar=$tn"
import -window root "$OUT/plan-toolbar.png" 2>/dev/null
read -r tn tx ty <<<"$(settled 10 'popup_of "29 29 29"')"
# A click in the composer, at the pane's foot left of the panel.
press_at $((WX + WW / 3)) $((WY + WH - 95))
await 30 '[ "$(popup_px)" -lt 40 ]'
echo "toolbar_after_composer=$(popup_px)"
import -window root "$OUT/plan-composer.png" 2>/dev/null
# Back in the paragraph (its field ends 6 above the toolbar's top), all of it selected again.
press_at $((tx + 30)) $((ty - 14))
sleep 0.3
xdotool key End shift+Home
await 60 toolbar_up
echo "toolbar_again=$tn"
# The window made wider: the panel moves right with its edge.
xdotool windowsize "$win" $((WW + 120)) "$WH"
await 30 '[ "$(xdotool getwindowgeometry "$win" | grep -c "$((WW + 120))x")" -gt 0 ]' || echo "resized=no"
eval "$(xdotool getwindowgeometry --shell "$win")"
WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
panel="$((WW / 3))x${WH}+$((WX + WW * 2 / 3))+${WY}"
wait_settled "$panel" 2 || echo "moved_settled=no"
echo "toolbar_after_move=$(popup_px)"
import -window root "$OUT/plan-moved.png" 2>/dev/null
# The more menu's second row, "Copy as Markdown", then its first, "Show in Drav Drive".
more_menu_row 45 more_menu
print_clip
more_menu_row 15 more_menu_again
# The Drive editor's notebook: its text area's fill (#182A44) gives its corner; its header
# (the title, then the place and mode chips) lies in the 90 points above it; it is read until
# both the title and the mode show (the save's toast lies over the title for a while).
drive_text=""
drive_read() {
  local n left top
  # shellcheck disable=SC2046
  read -r n left top <<<"$(xpixels rows "${WW}x${WH}+${WX}+${WY}" 24 42 68 |
    awk '$2 > 100 { k += $2; if (top == "") top = $1; if (left == "" || $3 < left) left = $3 }
      END { if (!k) print 0, 0, 0; else print k, left, top }')"
  [ "$n" -gt 2000 ] || return 1
  import -window root -crop "300x80+$((left - 10))+$((top - 86))" +repage "$OUT/plan-drive.png" 2>/dev/null
  convert "$OUT/plan-drive.png" -resize 300% -colorspace Gray -negate "$OUT/plan-drive-big.png" 2>/dev/null
  drive_text=$(ocr "$OUT/plan-drive-big.png" - --psm 6 2>/dev/null | tr '\n' ' ')
  [[ "$drive_text" == *Editing* && "$drive_text" == *Release* ]]
}
await 60 drive_read || echo "drive_editor=no"
echo "drive_text=$drive_text"
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
