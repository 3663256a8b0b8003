#!/bin/bash
# The agent composer's prompt helpers in the real window: a typed command's last word is
# completed from the folder on disk and Tab takes it; the folder chip's list, searched by typing,
# moves the conversation into a folder whose name is shell syntax. Prints key=value lines.
#   composer_helpers_window.sh DRAV OUT
set -u
DRAV=$1
OUT=$2
W=$HOME/work
mkdir -p "$W/zulu \$(touch PWNED)" "$W/yankee" "$W/.zulu-hidden"
echo source > "$W/alpha_source.txt"
. "$(dirname "$0")/../../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"cursor_blink":false,"ai_ghost":false}'
wait_for() {
  for _ in $(seq 1 300); do eval "$1" && return 0; sleep 0.1; done
  return 1
}
eval "$(xdotool getwindowgeometry --shell "$win")"
# The composer's folder chip, the first of its chip row, 54 above the window's bottom.
DIRX=$((X + 293))
CY=$((Y + HEIGHT - 54))
sleep 2
# Only the completion makes this a command that finds its file.
xdotool type --delay 40 "cp alpha_s"
sleep 1
import -window root "$OUT/composer-ghost.png"
xdotool key Tab
sleep 0.5
xdotool type --delay 40 " copied.txt"
sleep 0.3
xdotool key Return
wait_for '[ -f "$W/copied.txt" ]'
echo "copied=$(cat "$W/copied.txt" 2>/dev/null)"
sleep 1.5
xdotool mousemove $DIRX $CY click 1
sleep 1
xdotool type --delay 40 "zulu"
sleep 0.5
import -window root "$OUT/composer-folders.png"
xdotool key Return
sleep 2
xdotool type --delay 40 "touch marker.txt"
sleep 0.3
xdotool key Return
wait_for '[ -n "$(find "$W" -name marker.txt)" ]'
echo "marker=$(find "$W" -name marker.txt | sed "s|^$W/||")"
echo "pwned=$(find "$HOME" -name 'PWNED*' | wc -l)"
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
