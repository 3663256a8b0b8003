#!/bin/bash
# Opens the settings window of the real window with Ctrl+comma under the X server xvfb-run
# started, clicks the Appearance row of the page list, flips "Dim inactive panes" and closes the
# window with Escape. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/settings_common.sh"
# find R G B [min_x]: the bounding box "x0 y0 x1 y1" of that colour's pixels in the window below
# its title bar (the account disc there is the same blue).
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
# Only runs of 12 or more pixels count, so the edges of text drawn in the colour do not.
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
# pixel X Y: "r g b" of the last screen find_colour read.
pixel() {
  python3 -c 'import sys; d=open(sys.argv[1],"rb").read(); i=(int(sys.argv[3])*1280+int(sys.argv[2]))*3; print(d[i],d[i+1],d[i+2])' \
    "$OUT/screen.rgb" "$1" "$2"
}
# The selected page row is the one blue of the window.
xdotool key --window "$win" ctrl+comma
row=none
for _ in $(seq 1 50); do
  row=$(find_colour 2 38 251)
  [ "$row" != none ] && break
  sleep 0.2
done
echo "opened=$([ "$row" != none ] && echo yes || echo no)"
echo "selected_row=$row"
[ "$row" = none ] && { kill $PID $WM; exit 1; }
read -r rx0 ry0 rx1 ry1 <<<"$row"
echo "nav_fill=$(pixel $((rx0 - 6)) $((ry0 + 100)))"
# Account is selected; Appearance is the first row of the second group, 154 below its top.
top=$((ry0 - 1))
click $((rx0 + 40)) $((top + 154 + 15))
moved=none
for _ in $(seq 1 30); do
  sleep 0.2
  moved=$(find_colour 2 38 251)
  [ "$moved" != "$row" ] && break
done
read -r mx0 my0 mx1 my1 <<<"$moved"
echo "selected_shift=$((my0 - ry0))"
echo "moved_row=$moved"
# "Dim inactive panes" sits near the page's end: scroll there. It is then the lowest switch
# that is off (the dark track colour right of the page list).
xdotool mousemove $((rx1 + 300)) $((ry0 + 250))
for _ in $(seq 1 15); do xdotool click 5; sleep 0.05; done
sleep 0.5
switch=$(find_colour 56 56 56 $((rx1 + 20)))
echo "switch=$switch"
read -r sx0 sy0 sx1 sy1 <<<"$switch"
click $(((sx0 + sx1) / 2)) $((sy1 - 9))
dim=no
for _ in $(seq 1 50); do
  sleep 0.2
  dim=$(python3 -c 'import json,sys; print("yes" if json.load(open(sys.argv[1])).get("dim_inactive_panes") is True else "no")' "$conf/settings.json" 2>/dev/null)
  [ "$dim" = yes ] && break
done
echo "dim_committed=$dim"
import -window root "$OUT/settings_window.png" 2>/dev/null
xdotool key --window "$win" Escape
closed=no
for _ in $(seq 1 30); do
  sleep 0.2
  [ "$(find_colour 2 38 251)" = none ] && { closed=yes; break; }
done
echo "closed=$closed"
kill $PID 2>/dev/null
for _ in $(seq 1 100); do kill -0 $PID 2>/dev/null || break; sleep 0.05; done
kill -9 $PID 2>/dev/null
kill $WM 2>/dev/null
