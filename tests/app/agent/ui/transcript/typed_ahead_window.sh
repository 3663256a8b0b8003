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
# Opened: the skill pill's fill (7,12,44) or the last request's "/plan " mark (244,114,182).
count_of() {
  convert "$OUT/opened.png" -fill black +opaque "rgb($1)" -fill white -opaque "rgb($1)" \
    -format '%[fx:mean*w*h]' info: 2>/dev/null
}
opened=no
end=$((SECONDS + 90))
while [ "$SECONDS" -lt "$end" ]; do
  sleep 0.2
  import -window root "$OUT/opened.png" 2>/dev/null
  n=$(count_of 7,12,44)
  m=$(count_of 244,114,182)
  { [ "${n%.*}" -gt 500 ] || [ "${m%.*}" -gt 20 ]; } 2>/dev/null && { opened=yes; break; }
done
echo "opened=$opened"
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
