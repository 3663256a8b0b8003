#!/bin/bash
# Opens the settings window with Ctrl+comma, clicks the Security row of the page list, waits for
# the failed sign-in's red-tinted row, types the three passwords into their boxes and clicks
# "Change Password"; the test reads the fake relay's log afterwards.
# Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/settings_common.sh"
. "$(dirname "$0")/account_pages_common.sh"
open_account_page 2
rx1=$nav_right
# The page is drawn once the password card's boxes are.
wait_value_boxes 3
import -window root "$OUT/security_page.png" 2>/dev/null
# The password card's three boxes are the first three bands of the value-box fill #121212.
boxes=$(bands 18 18 18 $((rx1 + 20)) | head -3)
echo "boxes=$(echo "$boxes" | wc -l)"
typed=0
for word in "old-secret" "new-secret-1" "new-secret-1"; do
  typed=$((typed + 1))
  read -r by0 by1 bx0 bx1 <<<"$(echo "$boxes" | sed -n "${typed}p")"
  click $((bx0 + 40)) $(((by0 + by1) / 2))
  sleep 0.3
  xdotool type --delay 30 "$word"
  sleep 0.3
done
# The enabled button is the kit's green.
button=""
for _ in $(seq 1 30); do
  button=$(bands 180 250 114 $((rx1 + 20)) | head -1)
  [ -n "$button" ] && break
  sleep 0.2
done
echo "button=${button:-none}"
if [ -n "$button" ]; then
  read -r gy0 gy1 gx0 gx1 <<<"$button"
  click $(((gx0 + gx1) / 2)) $(((gy0 + gy1) / 2))
fi
# Done when the relay saw the change and the devices were asked for again.
sent=no
for _ in $(seq 1 150); do
  sleep 0.2
  n=$(grep -c '"event": "body", "method": "GET", "path": "/v1/sessions"' "$RELAY_LOG" 2>/dev/null)
  if grep -q '/v1/auth/change-password' "$RELAY_LOG" 2>/dev/null && [ "${n:-0}" -ge 2 ]; then sent=yes; break; fi
done
echo "changed=$sent"
sleep 0.5
capture
cp "$OUT/screen.rgb" "$OUT/changed.rgb"
cp "$OUT/screen.png" "$OUT/security_changed.png" 2>/dev/null
# Four wheel notches down, the failed sign-in's row shows: fill #1C1010 in the dark theme.
failed=$(scroll_to_band 4 28 16 16)
echo "failed_row=${failed:-none}"
import -window root "$OUT/security_history.png" 2>/dev/null
# The boxes are empty again: no masked glyphs left inside the first one.
read -r by0 by1 bx0 bx1 <<<"$(echo "$boxes" | sed -n 1p)"
python3 - "$OUT/changed.rgb" $bx0 $by0 $bx1 $by1 <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
x0, y0, x1, y1 = map(int, sys.argv[2:])
ink = 0
for y in range(y0 + 4, y1 - 3):
    for x in range(x0 + 6, x1 - 6):
        i = (y * 1280 + x) * 3
        if d[i] > 120 and d[i + 1] > 120 and d[i + 2] > 120:
            ink += 1
print("box_ink=%d" % ink)
PY
# SHOT_DIR keeps the pictures for a look by eye.
[ -n "${SHOT_DIR:-}" ] && cp "$OUT/security_page.png" "$OUT/security_changed.png" "$OUT/security_history.png" "$SHOT_DIR/" 2>/dev/null
stop_drav
