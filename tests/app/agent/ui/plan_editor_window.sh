#!/bin/bash
# The plan editor in the real window: a prompt sent to the fake relay brings back a written
# plan, the side panel shows it as blocks (a code frame and an unchecked to-do), a click on the
# to-do's box checks it, and the panel then paints the accent-filled box. ctrl+alt+P then hides
# and shows the panel, and its close button hides it. RELAY_LOG is the
# fake relay's log.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/plan_panel.sh"
start_agent_window "$DRAV" "$OUT"
# Pixels of one colour ("R G B") in the top of the window's right third (where the plan panel
# sits), as "count min-x max-y" in screen points.
top_box_of() {
  # shellcheck disable=SC2086
  xpixels rows "$((WW / 3))x$((WH / 2))+$((WX + WW * 2 / 3))+${WY}" $1 |
    awk '{ n += $2; if (!k || $3 < mx) mx = $3; my = $1; k = 1 } END { if (!n) print 0, 0, 0; else print n, mx, my }'
}
send_plan_prompt "plan the release"
code=0
code_seen() { read -r code fx fy <<<"$(top_box_of "42 42 42")"; [ "$code" -gt 2000 ]; }
await 60 code_seen
import -window root "$OUT/plan-editor-before.png" 2>/dev/null
echo "code_pixels=$code frame_left=$fx frame_bottom=$fy"
read -r before _ _ <<<"$(top_box_of "31 167 216")"
echo "accent_before=$before"
# The to-do follows the code frame: its box is 10 right of the frame's left edge and about
# 11.5 below the frame's bottom. The frame is measured once two readings with frames of the
# window's between them agree: on a loaded machine the panel can still be settling when it is
# first seen.
frame_read() { top_box_of "42 42 42"; }
read -r code fx fy <<<"$(settled 60 frame_read)"
after=0
if [ "$code" -gt 2000 ]; then
  press_at $((fx + 10)) $((fy + 12))
  accent_px() { read -r after _ _ <<<"$(top_box_of "31 167 216")"; [ "$after" -gt 60 ]; }
  await 60 accent_px
fi
echo "accent_after=$after"
import -window root "$OUT/plan-editor-after.png" 2>/dev/null
# The more menu's popup fill (#1D1D1D) is up.
menu_up() {
  local n
  read -r n _ _ <<<"$(top_box_of "29 29 29")"
  [ "$n" -gt 10000 ]
}
# The code frame's pixels after a key or click, once they settle at none ("gone") or many
# ("shown").
code_after() {
  local n=0
  code_is() {
    read -r n _ _ <<<"$(top_box_of "42 42 42")"
    case $1 in gone) [ "$n" -eq 0 ] ;; shown) [ "$n" -gt 2000 ] ;; esac
  }
  await 60 "code_is $1"
  echo "$n"
}
# The more button (46 left of the panel's right edge) opens its menu; its second row,
# "Copy as Markdown" (under the 35-point header), puts the plan's body on the clipboard.
press_at $((WX + WW - 46)) $((WY + 35 + 17))
await 60 menu_up || echo "menu=no"
import -window root "$OUT/plan-panel-menu.png" 2>/dev/null
press_at $((WX + WW - 274 + 108)) $((WY + 35 + 35 + 2 + 8 + 45))
print_clip
# "Save as markdown file" (the third row) opens zenity's save dialog proposing Release.md in
# the home folder (no Downloads folder here); Return saves it.
dialog=""
press_at $((WX + WW - 46)) $((WY + 35 + 17))
await 60 menu_up || echo "menu_again=no"
press_at $((WX + WW - 274 + 108)) $((WY + 35 + 35 + 2 + 8 + 75))
dialog_up() {
  dialog=$(xdotool search --onlyvisible --name "Save the plan as Markdown" 2>/dev/null | head -1)
  [ -n "$dialog" ]
}
await 60 dialog_up
echo "save_dialog=$([ -n "$dialog" ] && echo yes || echo no)"
if [ -n "$dialog" ]; then
  # Return goes to the dialog once it holds the keyboard focus (asked of the window manager
  # until it gives it) and its drawing has settled.
  focus_window "$dialog" || echo "dialog_focus=no"
  eval "$(xdotool getwindowgeometry --shell "$dialog" | sed 's/^/D/')"
  wait_settled "${DWIDTH}x${DHEIGHT}+${DX}+${DY}" || echo "dialog_settled=no"
  xdotool key Return
fi
await 60 '[ -f "$HOME/Release.md" ]'
saved=$(tr '\n' '|' <"$HOME/Release.md" 2>/dev/null)
echo "saved=[$saved]"
# ctrl+alt+P hides the plan, and shows it again, once drav holds the keyboard focus.
focus_window "$win" || echo "focus_back=no"
xdotool key ctrl+alt+p
echo "code_hidden=$(code_after gone)"
xdotool key ctrl+alt+p
echo "code_shown=$(code_after shown)"
# The header's close button sits 18 left of the panel's right edge (the window's), in the
# 35-point header row below the tab strip.
press_at $((WX + WW - 18)) $((WY + 35 + 17))
echo "code_closed=$(code_after gone)"
import -window root "$OUT/plan-panel-closed.png" 2>/dev/null
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
