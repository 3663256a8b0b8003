#!/bin/bash
# A colour emoji in a block's output, drawn by the real window under the X server xvfb-run
# started: counts the emoji's yellow in the window before and after the command, keeps the
# screenshot. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
# Pixels of the grinning face's yellow (#fcc21b in the font) inside the window.
yellow() {
  eval "$(xdotool getwindowgeometry --shell "$win")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUT/$1.png" 2>/dev/null
  convert "$OUT/$1.png" -depth 8 txt:- 2>/dev/null |
    awk -F'[(),]' 'NR > 1 { r = $3 + 0; g = $4 + 0; b = $5 + 0;
      if (r >= 225 && g >= 165 && g <= 220 && b <= 80) n++ } END { print n + 0 }'
}
echo "yellow_before=$(yellow before)"
# The emoji's bytes come from printf, so only ASCII is typed.
xdotool type --delay 20 "printf '\\360\\237\\230\\200 grin\\n'"
xdotool key Return
# Each look takes a screenshot, which is slow on a loaded machine: wait by the clock.
n=0
end=$((SECONDS + 150))
while [ "$SECONDS" -lt "$end" ]; do
  sleep 0.5
  n=$(yellow after)
  [ "$n" -gt 40 ] && break
done
echo "yellow_after=$n"
kill $PID $WM 2>/dev/null
wait $PID 2>/dev/null
