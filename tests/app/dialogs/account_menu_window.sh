#!/bin/bash
# Opens the account menu of the real window by clicking the account disc in the title bar under
# the X server xvfb-run started, finds the menu's framed fill, then closes it with Escape.
# Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$win")"
# find R G B Y0 Y1: the bounding box "x0 y0 x1 y1" of runs of 12 or more pixels of that colour
# between those rows of the screen, or "none".
find_colour() {
  import -window root "$OUT/screen.png" 2>/dev/null
  convert "$OUT/screen.png" -depth 8 rgb:"$OUT/screen.rgb" 2>/dev/null
  python3 - "$OUT/screen.rgb" "$1" "$2" "$3" "$4" "$5" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
w = 1280
want = bytes([int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])])
y0, y1 = int(sys.argv[5]), int(sys.argv[6])
xs, ys = [], []
for y in range(y0, y1):
    row = data[y * w * 3:(y + 1) * w * 3]
    run = 0
    for x in range(w):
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
pixel() {
  python3 -c 'import sys; d=open(sys.argv[1],"rb").read(); i=(int(sys.argv[3])*1280+int(sys.argv[2]))*3; print(d[i],d[i+1],d[i+2])' \
    "$OUT/screen.rgb" "$1" "$2"
}
echo "before=$(find_colour 34 34 34 $((Y + 40)) 800)"
# The account disc of the title bar: the accent blue in its top 40 rows.
disc=none
for _ in $(seq 1 50); do
  disc=$(find_colour 2 38 251 "$Y" $((Y + 40)))
  [ "$disc" != none ] && break
  sleep 0.2
done
echo "disc=$disc"
[ "$disc" = none ] && { kill $PID $WM; exit 1; }
read -r dx0 dy0 dx1 dy1 <<<"$disc"
xdotool mousemove $(((dx0 + dx1) / 2)) $(((dy0 + dy1) / 2))
sleep 0.2
xdotool click 1
menu=none
for _ in $(seq 1 30); do
  sleep 0.2
  menu=$(find_colour 34 34 34 $((Y + 40)) 800)
  [ "$menu" != none ] && break
done
echo "menu=$menu"
if [ "$menu" != none ]; then
  read -r mx0 my0 mx1 my1 <<<"$menu"
  # Just left of the fill: the one-point outline; below it: the shadow over the window.
  echo "outline=$(pixel $((mx0 - 1)) $(((my0 + my1) / 2)))"
  echo "shadow=$(pixel $(((mx0 + mx1) / 2)) $((my1 + 4)))"
  echo "beyond=$(pixel $(((mx0 + mx1) / 2)) $((my1 + 40)))"
  import -window root "$OUT/account_menu.png" 2>/dev/null
fi
xdotool key --window "$win" Escape
closed=no
for _ in $(seq 1 30); do
  sleep 0.2
  [ "$(find_colour 34 34 34 $((Y + 40)) 800)" = none ] && { closed=yes; break; }
done
echo "closed=$closed"
kill $PID 2>/dev/null
for _ in $(seq 1 100); do kill -0 $PID 2>/dev/null || break; sleep 0.05; done
kill -9 $PID 2>/dev/null
kill $WM 2>/dev/null
