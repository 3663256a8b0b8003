#!/bin/bash
# Opens the settings window with Ctrl+comma, clicks the Security row of the page list, waits for
# the failed sign-in's red-tinted row, types the three passwords into their boxes and clicks
# "Change Password"; the test reads the fake relay's log afterwards.
# Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/settings_common.sh"
shot() {
  import -window root "$OUT/screen.png" 2>/dev/null
  convert "$OUT/screen.png" -depth 8 rgb:"$OUT/screen.rgb" 2>/dev/null
}
# bands R G B MIN_X: "y0 y1 x0 x1" per band of rows holding a run of 60 or more pixels of the
# colour right of MIN_X, one band a line, top to bottom.
bands() {
  shot
  python3 - "$OUT/screen.rgb" "$@" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
w, h = 1280, 800
want = bytes([int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])])
min_x = int(sys.argv[5])
rows = []
for y in range(h):
    row = data[y * w * 3:(y + 1) * w * 3]
    run, best = 0, None
    for x in range(min_x, w):
        if row[x * 3:x * 3 + 3] == want:
            run += 1
            if run >= 60:
                best = (x - run + 1, x) if best is None else (best[0], x)
        else:
            run = 0
    rows.append(best)
y = 0
while y < h:
    if rows[y] is None:
        y += 1
        continue
    y0, x0, x1 = y, rows[y][0], rows[y][1]
    while y < h and rows[y] is not None:
        x0, x1 = min(x0, rows[y][0]), max(x1, rows[y][1])
        y += 1
    print(y0, y - 1, x0, x1)
PY
}
xdotool key --window "$win" ctrl+comma
row=""
for _ in $(seq 1 50); do
  row=$(bands 2 38 251 "$X" | head -1)
  [ -n "$row" ] && break
  sleep 0.2
done
echo "opened=$([ -n "$row" ] && echo yes || echo no)"
[ -z "$row" ] && { kill $PID $WM; exit 1; }
read -r ry0 ry1 rx0 rx1 <<<"$row"
# Rows are 31 apart: Account, Profile, Security.
click $((rx0 + 40)) $((ry0 - 1 + 62 + 15))
# The page is drawn once the password card's boxes are.
for _ in $(seq 1 100); do
  [ "$(bands 18 18 18 $((rx1 + 20)) | wc -l)" -ge 3 ] && break
  sleep 0.2
done
cp "$OUT/screen.png" "$OUT/security_page.png" 2>/dev/null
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
shot
cp "$OUT/screen.rgb" "$OUT/changed.rgb"
cp "$OUT/screen.png" "$OUT/security_changed.png" 2>/dev/null
# Scrolled down, the failed sign-in's row shows: fill #1C1010 in the dark theme.
xdotool mousemove $((rx1 + 200)) 500
failed=""
for _ in $(seq 1 40); do
  xdotool click 5
  sleep 0.2
  failed=$(bands 28 16 16 $((rx1 + 20)) | head -1)
  [ -n "$failed" ] && break
done
echo "failed_row=${failed:-none}"
cp "$OUT/screen.png" "$OUT/security_history.png" 2>/dev/null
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
kill $PID 2>/dev/null
for _ in $(seq 1 100); do kill -0 $PID 2>/dev/null || break; sleep 0.05; done
kill -9 $PID 2>/dev/null
kill $WM 2>/dev/null
