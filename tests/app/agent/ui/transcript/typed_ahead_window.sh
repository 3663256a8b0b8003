#!/bin/bash
# Keys typed while the window is busy: drav is stopped while "/conversations", Enter, the
# title and Enter are typed, then let go; the keys reach it together and open the saved
# conversation as they do one at a time.
set -u
DRAV=$1
OUT=$2
FIXTURE=$3
folder="$XDG_DATA_HOME/drav/accounts/local/conversations"
mkdir -p "$folder"
cp "$FIXTURE" "$folder/fix-the-flaky-build.json"
. "$(dirname "$0")/../../../../support/start_drav.sh"
. "$(dirname "$0")/conversation_opened.sh"
start_drav "$DRAV" "$OUT" '{}'
eval "$(xdotool getwindowgeometry --shell "$win")"
WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
PX=$((WX + WW / 2))
left=no
end=$((SECONDS + 60))
while [ "$SECONDS" -lt "$end" ]; do
  xdotool key Escape
  sleep 0.5
  [ "$(rows_of $PX '30 30 30')" -gt 60 ] && { left=yes; break; }
done
echo "left=$left"
kill -STOP $PID
xdotool type --delay 40 "/conversations"
xdotool key Return
xdotool type --delay 40 "flaky"
xdotool key Return
# The keys are on their way to the stopped window before it goes on.
sleep 1
kill -CONT $PID
wait_conversation_opened
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
