#!/bin/bash
# The attach chip with the real zenity file window: click the chip, pick a PNG in the window by
# typing its path, then send it with a typed prompt.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../../../support/start_drav.sh"
mkdir -p "$HOME/work"
convert -size 40x30 xc:'#cc3366' "$HOME/work/pick-me.png"
start_drav "$DRAV" "$OUT" '{}'
eval "$(xdotool getwindowgeometry --shell "$win")"
WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
sleep 1
# The attach chip: the chip row's rightmost chip, 16 in from the right, 54 above the bottom.
# A slow start may not have drawn the chip row by the first click: click again after 5 s
# without a window, at most three times.
dlg=""
for _ in 1 2 3; do
  xdotool mousemove $((WX + WW - 26)) $((WY + WH - 54)) click 1
  for _ in $(seq 1 50); do
    dlg=$(xdotool search --onlyvisible --name '^Attach images' 2>/dev/null | head -1)
    [ -n "$dlg" ] && break
    sleep 0.1
  done
  [ -n "$dlg" ] && break
done
echo "dialog=${dlg:+yes}"
echo "dialog_title=$(xdotool getwindowname "$dlg" 2>/dev/null)"
dialog_open() { [ -n "$(xdotool search --onlyvisible --name '^Attach images' 2>/dev/null)" ]; }
# The typed keys go to the focused window: the dialog is asked for the focus until it has it
# (a window manager may keep it on drav, whose click came last).
focus_dialog() {
  local end=$((SECONDS + 20))
  while [ "$SECONDS" -lt "$end" ]; do
    timeout 5 xdotool windowactivate --sync "$dlg" >/dev/null 2>&1
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$dlg" ] && return 0
    timeout 5 xdotool windowfocus --sync "$dlg" >/dev/null 2>&1
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$dlg" ] && return 0
    sleep 0.2
  done
  return 1
}
sleep 1
focus_dialog
import -window root "$OUT/zenity-open.png" 2>/dev/null
# GTK's file chooser opens its location field on Ctrl+L; the typed path and Enter choose it.
# The path starts at ~: the field completes as it is typed, and a full path would have it list
# /tmp, which a busy test run fills with thousands of folders.
# On a loaded machine the field may open after the first keys, so the path is typed again
# while the window stays, at most three times, each time more slowly.
delay=40
for attempt in 1 2 3; do
  dialog_open || break
  focus_dialog || echo "attempt_${attempt}_focus=$(xdotool getwindowfocus getwindowname 2>/dev/null)"
  xdotool key ctrl+l
  sleep $((attempt))
  xdotool key ctrl+a
  xdotool type --delay $delay "~/work/pick-me.png"
  sleep $((attempt))
  xdotool key Return
  sleep 0.5
  # A completion list over the field may take the first Enter.
  dialog_open && xdotool key Return
  for _ in $(seq 1 100); do
    dialog_open || break
    sleep 0.1
  done
  dialog_open || break
  import -window root "$OUT/zenity-attempt-$attempt.png" 2>/dev/null
  delay=$((delay * 2))
done
echo "dialog_closed=$(dialog_open && echo no || echo yes)"
# The test fails without the pick; its output is kept whole within the test's time.
dialog_open && { stop_drav; tail -n 8 "$OUT/drav.log" | sed 's/^/drav_log: /'; echo "done=yes"; exit 0; }
sleep 1
xdotool windowactivate --sync "$win" >/dev/null 2>&1
xdotool mousemove $((WX + WW / 2)) $((WY + WH - 95)) click 1
sleep 0.3
import -window root "$OUT/zenity-attached.png" 2>/dev/null
xdotool type --delay 20 "picked through the file window"
sleep 0.3
xdotool key Return
wait_for_relay "picked through the file window"
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
