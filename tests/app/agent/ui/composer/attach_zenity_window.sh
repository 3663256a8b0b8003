#!/bin/bash
# The attach chip with the real zenity file window: click the chip, pick a PNG in the window by
# typing its path, then send it with a typed prompt.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../../../support/start_drav.sh"
. "$(dirname "$0")/../window_signs.sh"
mkdir -p "$HOME/work"
convert -size 40x30 xc:'#cc3366' "$HOME/work/pick-me.png"
start_agent_window "$DRAV" "$OUT"
# The attach chip: the chip row's rightmost chip, 16 in from the right, 54 above the bottom,
# clicked once it is drawn (its light glyph on the dark row).
chip="20x20+$((WX + WW - 36))+$((WY + WH - 64))"
await 60 '[ "$(xpixels dump "$chip" 150 | wc -l)" -gt 0 ]' || echo "chip=no"
press_at $((WX + WW - 26)) $((WY + WH - 54))
dlg=""
dialog_up() {
  dlg=$(xdotool search --onlyvisible --name '^Attach images' 2>/dev/null | head -1)
  [ -n "$dlg" ]
}
await 60 dialog_up
echo "dialog=${dlg:+yes}"
echo "dialog_title=$(xdotool getwindowname "$dlg" 2>/dev/null)"
dialog_open() { [ -n "$(xdotool search --onlyvisible --name '^Attach images' 2>/dev/null)" ]; }
if [ -n "$dlg" ]; then
  # The typed keys go to the focused window: the window manager is asked to give it to the
  # dialog (it may keep it on drav, whose click came last), and the dialog's drawing settles.
  focus_window "$dlg" || echo "dialog_focus=no"
  eval "$(xdotool getwindowgeometry --shell "$dlg" | sed 's/^/D/')"
  dialog_area="${DWIDTH}x${DHEIGHT}+${DX}+${DY}"
  wait_settled "$dialog_area" || echo "dialog_settled=no"
  import -window root "$OUT/zenity-open.png" 2>/dev/null
  # GTK's file chooser opens its location field on Ctrl+L; the typed path and Enter choose it.
  # The path starts at ~: the field completes as it is typed, and a full path would have it
  # list /tmp, which a busy test run fills with thousands of folders. Each key goes once the
  # dialog has drawn what the one before it did.
  was=$(area_hash "$dialog_area")
  xdotool key ctrl+l
  await 60 '[ "$(area_hash "$dialog_area")" != "$was" ]' || echo "location_field=no"
  wait_settled "$dialog_area"
  was=$(area_hash "$dialog_area")
  xdotool type --delay 40 "~/work/pick-me.png"
  await 60 '[ "$(area_hash "$dialog_area")" != "$was" ]' || echo "typed=no"
  wait_settled "$dialog_area" 3
  import -window root "$OUT/zenity-typed.png" 2>/dev/null
  xdotool key Return
  await 60 '! dialog_open'
fi
echo "dialog_closed=$(dialog_open && echo no || echo yes)"
# The test fails without the pick; its output is kept whole within the test's time.
dialog_open && { import -window root "$OUT/zenity-left.png" 2>/dev/null; stop_drav; tail -n 8 "$OUT/drav.log" | sed 's/^/drav_log: /'; echo "done=yes"; exit 0; }
# Back in drav: its prompt takes the keys once it holds the focus again.
focus_window "$win" || echo "focus_back=no"
press_at $((WX + WW / 2)) $((WY + WH - 95))
import -window root "$OUT/zenity-attached.png" 2>/dev/null
xdotool type --delay 20 "picked through the file window"
wait_settled "${WW}x200+${WX}+$((WY + WH - 200))" || echo "typed_prompt_settled=no"
xdotool key Return
wait_for_relay "picked through the file window"
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
