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
    dlg=$(xdotool search --name '^Attach images' 2>/dev/null | head -1)
    [ -n "$dlg" ] && break
    sleep 0.1
  done
  [ -n "$dlg" ] && break
done
echo "dialog=${dlg:+yes}"
echo "dialog_title=$(xdotool getwindowname "$dlg" 2>/dev/null)"
sleep 1
xdotool windowactivate --sync "$dlg" >/dev/null 2>&1
import -window root "$OUT/zenity-open.png" 2>/dev/null
# GTK's file chooser opens its location field on Ctrl+L; the typed path and Enter choose it.
# On a loaded machine the field may open after the first keys, so the path is typed again
# while the window stays, at most three times.
for _ in 1 2 3; do
  xdotool windowactivate --sync "$dlg" >/dev/null 2>&1
  xdotool key ctrl+l
  sleep 0.5
  xdotool key ctrl+a
  xdotool type --delay 40 "$HOME/work/pick-me.png"
  sleep 1
  xdotool key Return
  sleep 0.5
  # A completion list over the field may take the first Enter.
  [ -n "$(xdotool search --name '^Attach images' 2>/dev/null)" ] && xdotool key Return
  for _ in $(seq 1 50); do
    [ -z "$(xdotool search --name '^Attach images' 2>/dev/null)" ] && break
    sleep 0.1
  done
  [ -z "$(xdotool search --name '^Attach images' 2>/dev/null)" ] && break
done
echo "dialog_closed=$([ -z "$(xdotool search --name '^Attach images' 2>/dev/null)" ] && echo yes || echo no)"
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
