#!/bin/bash
# The plan editor in the real window: a prompt sent to the fake relay brings back a written
# plan, the side panel shows it as blocks (a code frame and an unchecked to-do), a click on the
# to-do's box checks it, and the panel then paints the accent-filled box. ctrl+alt+P then hides
# and shows the panel, and its close button hides it. RELAY_LOG is the
# fake relay's log.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{}'
eval "$(xdotool getwindowgeometry --shell "$win")"
WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
# Pixels of one colour ("R G B") in the top of the window's right third (where the plan panel
# sits), as "count min-x max-y" in screen points.
box_of() {
  # shellcheck disable=SC2086
  xpixels rows "$((WW / 3))x$((WH / 2))+$((WX + WW * 2 / 3))+${WY}" $1 |
    awk '{ n += $2; if (!k || $3 < mx) mx = $3; my = $1; k = 1 } END { if (!n) print 0, 0, 0; else print n, mx, my }'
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
code=0
for _ in $(seq 1 150); do
  read -r code fx fy <<<"$(box_of "42 42 42")"
  [ "$code" -gt 2000 ] && break
  sleep 0.2
done
import -window root "$OUT/plan-editor-before.png" 2>/dev/null
echo "code_pixels=$code frame_left=$fx frame_bottom=$fy"
read -r before _ _ <<<"$(box_of "31 167 216")"
echo "accent_before=$before"
# The to-do follows the code frame: its box is 10 right of the frame's left edge and about
# 11.5 below the frame's bottom.
# Under load a press can reach a frame before the pointer's move has: the click is tried again
# while the box stays unfilled.
after=0
# The frame is measured again before each try: on a loaded machine the panel can still be
# settling when it is first seen, and a click at a stale place only sets the caret.
for _ in 1 2 3; do
  [ "$code" -gt 0 ] || break
  # Two readings that agree, 0.3 apart.
  last=-1
  for _ in $(seq 1 10); do
    read -r code fx fy <<<"$(box_of "42 42 42")"
    [ "$code" -gt 2000 ] && [ "$code $fx $fy" = "$last" ] && break
    last="$code $fx $fy"
    sleep 0.3
  done
  [ "$code" -gt 2000 ] || continue
  xdotool mousemove $((fx + 10)) $((fy + 12)) sleep 0.3 mousedown 1 sleep 0.15 mouseup 1
  for _ in $(seq 1 50); do
    read -r after _ _ <<<"$(box_of "31 167 216")"
    [ "$after" -gt 60 ] && break 2
    sleep 0.2
  done
done
echo "accent_after=$after"
import -window root "$OUT/plan-editor-after.png" 2>/dev/null
# Waits (up to five seconds) for the more menu's popup fill (#1D1D1D).
menu_up() {
  local n
  for _ in $(seq 1 25); do
    read -r n _ _ <<<"$(box_of "29 29 29")"
    [ "$n" -gt 10000 ] && break
    sleep 0.2
  done
}
# The code frame's pixels after a key or click, once they settle at none or many.
code_after() {
  local n=0
  for _ in $(seq 1 25); do
    read -r n _ _ <<<"$(box_of "42 42 42")"
    { [ "$n" -eq 0 ] || [ "$n" -gt 2000 ]; } && [ "$1" = "$([ "$n" -eq 0 ] && echo gone || echo shown)" ] && break
    sleep 0.2
  done
  echo "$n"
}
# The more button (46 left of the panel's right edge) opens its menu; its second row,
# "Copy as Markdown" (under the 35-point header), puts the plan's body on the clipboard.
clip=""
for _ in 1 2 3; do
  xdotool mousemove $((WX + WW - 46)) $((WY + 35 + 17)) sleep 0.3 mousedown 1 sleep 0.15 mouseup 1
  menu_up
  import -window root "$OUT/plan-panel-menu.png" 2>/dev/null
  xdotool mousemove $((WX + WW - 274 + 108)) $((WY + 35 + 35 + 2 + 8 + 45)) sleep 0.3 mousedown 1 sleep 0.15 mouseup 1
  for _ in $(seq 1 25); do
    clip=$(timeout 5 xclip -o -selection clipboard 2>/dev/null | tr '\n' '|')
    [ -n "$clip" ] && break 2
    sleep 0.2
  done
  xdotool key Escape
done
echo "clip=[$clip]"
# "Save as markdown file" (the third row) opens zenity's save dialog proposing Release.md in
# the home folder (no Downloads folder here); Return saves it.
dialog=""
for _ in 1 2 3; do
  xdotool mousemove $((WX + WW - 46)) $((WY + 35 + 17)) sleep 0.3 mousedown 1 sleep 0.15 mouseup 1
  menu_up
  xdotool mousemove $((WX + WW - 274 + 108)) $((WY + 35 + 35 + 2 + 8 + 75)) sleep 0.3 mousedown 1 sleep 0.15 mouseup 1
  for _ in $(seq 1 75); do
    dialog=$(xdotool search --name "Save the plan as Markdown" 2>/dev/null | head -1)
    [ -n "$dialog" ] && break 2
    sleep 0.2
  done
  xdotool key Escape
done
echo "save_dialog=$([ -n "$dialog" ] && echo yes || echo no)"
if [ -n "$dialog" ]; then
  sleep 1
  xdotool windowactivate --sync "$dialog" 2>/dev/null
  xdotool windowfocus --sync "$dialog" 2>/dev/null
  xdotool key Return
fi
for _ in $(seq 1 150); do
  [ -f "$HOME/Release.md" ] && break
  sleep 0.2
done
saved=$(tr '\n' '|' <"$HOME/Release.md" 2>/dev/null)
echo "saved=[$saved]"
xdotool windowactivate --sync "$win" 2>/dev/null
sleep 0.3
# ctrl+alt+P hides the plan, and shows it again.
xdotool key ctrl+alt+p
echo "code_hidden=$(code_after gone)"
xdotool key ctrl+alt+p
echo "code_shown=$(code_after shown)"
# The header's close button sits 18 left of the panel's right edge (the window's), in the
# 35-point header row below the tab strip.
xdotool mousemove $((WX + WW - 18)) $((WY + 35 + 17)) sleep 0.3 mousedown 1 sleep 0.15 mouseup 1
echo "code_closed=$(code_after gone)"
import -window root "$OUT/plan-panel-closed.png" 2>/dev/null
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
