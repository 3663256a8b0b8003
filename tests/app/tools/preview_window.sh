#!/bin/bash
# The live preview in the real window: the fake relay has the agent open a loopback page, the
# tools panel (open from the settings) shows it live on its Preview tab, the strip's sixth icon,
# through chromium. RELAY_LOG is the fake relay's log. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"tools_open":true,"tools_view":"preview"}'
eval "$(xdotool getwindowgeometry --shell "$win")"
WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
# Pixels near one colour ("R G B", each within 12), as "count mean-x mean-y" in screen points.
pixels_near() {
  # The panel's half of the window is enough, and reads faster.
  timeout 20 import -window root -crop "$((WW / 2))x${WH}+${WX}+${WY}" +repage -depth 8 txt:- 2>/dev/null |
    awk -F'[:,() ]+' -v c="$1" -v wx="$WX" -v wy="$WY" '
      BEGIN { split(c, w, " ") }
      NR > 1 { d1 = $3 - w[1]; d2 = $4 - w[2]; d3 = $5 - w[3]
        if (d1 < 0) d1 = -d1; if (d2 < 0) d2 = -d2; if (d3 < 0) d3 = -d3
        if (d1 <= 12 && d2 <= 12 && d3 <= 12) { sx += $1; sy += $2; n++ } }
      END { if (!n) print 0, 0, 0; else print n, int(sx / n) + wx, int(sy / n) + wy }'
}
sleep 1
# The Preview tab: the last of the six icons of the panel's strip.
xdotool mousemove $((WX + 410)) $((WY + 51)) click 1
sleep 0.5
xdotool mousemove $((WX + WW / 2 + 150)) $((WY + WH - 95)) click 1
sleep 0.5
xdotool type --delay 20 "please show me the page"
sleep 0.3
xdotool key Return
wait_for_relay '"tool_result"' || echo "tool_result=no"
import -window root "${SHOT_DIR:-$OUT}/preview-after-prompt.png" 2>/dev/null
magenta=0
for _ in $(seq 1 80); do
  read -r magenta mx my <<<"$(pixels_near "255 0 255")"
  [ "$magenta" -gt 5000 ] && break
  sleep 0.2
done
echo "magenta_pixels=$magenta"
import -window root "$OUT/preview-live.png" 2>/dev/null
cp "$OUT/preview-live.png" "${SHOT_DIR:-$OUT}/preview-live.png" 2>/dev/null
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
cp "$OUT/drav.log" "${SHOT_DIR:-$OUT}/drav.log" 2>/dev/null
echo "done=yes"
