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
# The popups' fill (#1D1D1D) in the panel's third.
popup_px() { box_of "29 29 29" | cut -d' ' -f1; }
wait_prompt_box || echo "prompt_box=no"
press_at $((WX + WW / 2)) $((WY + WH - 95))
sleep 0.5
xdotool type --delay 20 "plan the release"
sleep 0.3
xdotool key Return
wait_for_relay "plan the release" || echo "prompt_sent=no"
wait_for_relay 'tool_result' || echo "tool_result=no"
xdotool mousemove $((WX + 20)) $((WY + 60))
code=0
code_seen() { read -r code _ _ _ <<<"$(box_of "42 42 42")"; [ "$code" -gt 2000 ]; }
await 60 code_seen
frame_read() { box_of "42 42 42" | awk '{ print $1, $2, $4 }'; }
read -r code fx fy <<<"$(settled 60 frame_read)"
echo "code_pixels=$code"
# The to-do's "+" handle (27 left of the code frame plus 10), clicked once it has drawn; its
# menu's tenth row, "Text", adds an empty paragraph that takes the cursor.
handle="20x24+$((fx - 27))+$fy"
bare=$(area_hash "$handle")
xdotool mousemove $((fx + 80)) $((fy + 12))
await 60 '[ "$(area_hash "$handle")" != "$bare" ]' || echo "handle=no"
press_at $((fx - 17)) $((fy + 12))
await 60 '[ "$(popup_px)" -gt 100 ]' || echo "plus_menu=no"
press_at $((fx - 27 + 8 + 60)) $((fy + 26 + 8 + 9 * 30 + 15))
await 60 '[ "$(popup_px)" -lt 40 ]' || echo "plus_menu_closed=no"
# "/h" opens the "/" menu; Escape closes it; "x" typed then lands in the paragraph.
xdotool type --delay 60 "/h"
await 60 '[ "$(popup_px)" -gt 50 ]'
echo "slash_menu=$(popup_px)"
xdotool key Escape
await 60 '[ "$(popup_px)" -lt 40 ]'
echo "slash_after_escape=$(popup_px)"
panel="$((WW / 3))x${WH}+$((WX + WW * 2 / 3))+${WY}"
was=$(area_hash "$panel")
xdotool type --delay 60 "x"
await 20 '[ "$(area_hash "$panel")" != "$was" ]' || echo "typed=no"
wait_settled "$panel" || echo "typed_settled=no"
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
# The more button (46 left of the panel's right edge), then its second row "Copy as Markdown".
press_at $((WX + WW - 46)) $((WY + 35 + 17))
await 60 '[ "$(popup_px)" -gt 10000 ]' || echo "more_menu=no"
press_at $((WX + WW - 274 + 108)) $((WY + 35 + 35 + 2 + 8 + 45))
clip=""
clip_read() {
  clip=$(timeout 5 xclip -o -selection clipboard 2>/dev/null | tr '\n' '|')
  [ -n "$clip" ]
}
await 60 clip_read
echo "clip=[$clip]"
# Its first row, "Show in Drav Drive".
press_at $((WX + WW - 46)) $((WY + 35 + 17))
await 60 '[ "$(popup_px)" -gt 10000 ]' || echo "more_menu_again=no"
press_at $((WX + WW - 274 + 108)) $((WY + 35 + 35 + 2 + 8 + 15))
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
