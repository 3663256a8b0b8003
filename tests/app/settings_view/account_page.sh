#!/bin/bash
# Opens the settings window with Ctrl+comma on its Account page, waits for the highlighted plan
# badge of the fake relay's record, clicks "Log out" and waits for the session file
# ($TOKEN_FILE) to go.
# Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/settings_common.sh"
# find R G B MIN_X MIN_Y MAX_Y: the box "x0 y0 x1 y1" of runs of 12 or more pixels of that colour.
find_colour() {
  import -window root "$OUT/screen.png" 2>/dev/null
  convert "$OUT/screen.png" -depth 8 rgb:"$OUT/screen.rgb" 2>/dev/null
  python3 - "$OUT/screen.rgb" "$@" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
w, h = 1280, 800
want = bytes([int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])])
min_x, min_y, max_y = int(sys.argv[5]), int(sys.argv[6]), min(int(sys.argv[7]), h)
xs, ys = [], []
for y in range(max(min_y, 0), max_y):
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
# The selected page row (Account) is the window's one blue; the highlighted badge right of it.
row=none
for _ in $(seq 1 50); do
  row=$(find_colour 2 38 251 "$X" $((Y + 40)) 800)
  [ "$row" != none ] && break
  sleep 0.2
done
echo "opened=$([ "$row" != none ] && echo yes || echo no)"
[ "$row" = none ] && { kill $PID $WM; exit 1; }
read -r rx0 ry0 rx1 ry1 <<<"$row"
badge=none
for _ in $(seq 1 50); do
  badge=$(find_colour 7 12 44 $((rx1 + 20)) $((Y + 40)) 800)
  [ "$badge" != none ] && break
  sleep 0.2
done
echo "plan_badge=$badge"
import -window root "$OUT/account_page.png" 2>/dev/null
[ "$badge" = none ] && { kill $PID $WM; exit 1; }
read -r bx0 by0 bx1 by1 <<<"$badge"
# "Log out" ends the identity row: the button's border, level with the e-mail and badges.
out=$(find_colour 49 49 49 $((bx1 + 120)) $((by0 - 40)) $((by1 + 10)))
echo "log_out=$out"
read -r ox0 oy0 ox1 oy1 <<<"$out"
[ -f "$TOKEN_FILE" ] && echo "token_before=yes" || echo "token_before=no"
click $(((ox0 + ox1) / 2)) $(((oy0 + oy1) / 2 + 6))
gone=no
for _ in $(seq 1 50); do
  sleep 0.2
  [ -f "$TOKEN_FILE" ] || { gone=yes; break; }
done
echo "token_gone=$gone"
kill $PID 2>/dev/null
for _ in $(seq 1 100); do kill -0 $PID 2>/dev/null || break; sleep 0.05; done
kill -9 $PID 2>/dev/null
kill $WM 2>/dev/null
