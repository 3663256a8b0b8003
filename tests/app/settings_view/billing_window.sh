#!/bin/bash
# Opens the settings window with Ctrl+comma, clicks "Billing and Usage" in the page list, waits
# for the green "One-time purchase" button of the fake relay's record and clicks it; the
# purchase opens the relay's payment page through the fake xdg-open, which writes $OPENED.
# Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/settings_common.sh"
# find R G B MIN_X: the box "x0 y0 x1 y1" of runs of 12 or more pixels of that colour.
find_colour() {
  import -window root "$OUT/screen.png" 2>/dev/null
  convert "$OUT/screen.png" -depth 8 rgb:"$OUT/screen.rgb" 2>/dev/null
  python3 - "$OUT/screen.rgb" "$1" "$2" "$3" "${4:-$X}" $((Y + 40)) <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
w, h = 1280, 800
want = bytes([int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])])
min_x, min_y = int(sys.argv[5]), int(sys.argv[6])
xs, ys = [], []
for y in range(min_y, h):
    row = data[y * w * 3:(y + 1) * w * 3]
    run = 0
    for x in range(min_x, w):
        if row[x * 3:x * 3 + 3] == want:
            run += 1
            if run == 12:
                xs.append(x - 11); ys.append(y)
            if run >= 12:
                xs.append(x)
        else:
            run = 0
print(f"{min(xs)} {min(ys)} {max(xs)} {max(ys)}" if xs else "none")
PY
}
xdotool key --window "$win" ctrl+comma
row=none
for _ in $(seq 1 50); do
  row=$(find_colour 2 38 251)
  [ "$row" != none ] && break
  sleep 0.2
done
echo "opened=$([ "$row" != none ] && echo yes || echo no)"
[ "$row" = none ] && { kill $PID $WM; exit 1; }
read -r rx0 ry0 rx1 ry1 <<<"$row"
# Account, Profile, Security, then Billing and Usage: rows 31 points apart.
click $((rx0 + 40)) $((ry0 - 1 + 93 + 15))
# The page's first frame shows the balance; the purchase row is further down: the wheel
# over the page scrolls to it.
sleep 1
button=none
for _ in $(seq 1 60); do
  xdotool mousemove $((rx1 + 300)) $((ry0 + 200))
  xdotool click 5 click 5 click 5
  sleep 0.3
  button=$(find_colour 180 250 114 $((rx1 + 20)))
  [ "$button" != none ] && break
done
echo "buy_button=$button"
import -window root "$OUT/billing_page.png" 2>/dev/null
[ -n "${SHOT_DIR:-}" ] && cp "$OUT/billing_page.png" "$SHOT_DIR/"
[ "$button" = none ] && { kill $PID $WM; exit 1; }
read -r bx0 by0 bx1 by1 <<<"$button"
click $(((bx0 + bx1) / 2)) $(((by0 + by1) / 2))
got=no
for _ in $(seq 1 150); do
  sleep 0.2
  [ -f "$OPENED" ] && { got=yes; break; }
done
echo "browser_opened=$got"
kill $PID 2>/dev/null
for _ in $(seq 1 100); do kill -0 $PID 2>/dev/null || break; sleep 0.05; done
kill -9 $PID 2>/dev/null
kill $WM 2>/dev/null
