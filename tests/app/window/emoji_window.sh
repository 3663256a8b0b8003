#!/bin/bash
# A colour emoji in a block's output, drawn by the real window under the X server xvfb-run
# started: counts the emoji's yellow in the window before and after the command, keeps the
# screenshot. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
# Pixels of the grinning face's yellow (#fcc21b in the font) inside the window; the look NAME
# is kept as a screenshot.
eval "$(xdotool getwindowgeometry --shell "$win")"
yellow() {
  local n
  read -r n _ <<<"$(xpixels range "${WIDTH}x${HEIGHT}+${X}+${Y}" 225 255 165 220 0 80)"
  echo "${n:-0}"
}
shot() { import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUT/$1.png" 2>/dev/null; }
echo "yellow_before=$(yellow)"
shot before
# The emoji's bytes come from printf, so only ASCII is typed.
xdotool type --delay 20 "printf '\\360\\237\\230\\200 grin\\n'"
xdotool key Return
n=0
end=$((SECONDS + 150))
while [ "$SECONDS" -lt "$end" ]; do
  sleep 0.1
  n=$(yellow)
  [ "$n" -gt 40 ] && break
done
echo "yellow_after=$n"
shot after
kill $PID $WM 2>/dev/null
wait $PID 2>/dev/null
