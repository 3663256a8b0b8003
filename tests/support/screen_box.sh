# Sourced by the real-window scripts after start_drav, with X Y WIDTH HEIGHT set from the window's
# geometry; the coordinates below are window-relative.
# find_box R G B Y0 Y1: the bounding box "x0 y0 x1 y1" of the runs of 12 or more pixels of
# exactly that colour between rows Y0 and Y1, or "none".
find_box() {
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUT/box.png" 2>/dev/null
  convert "$OUT/box.png" -depth 8 rgb:"$OUT/box.rgb" 2>/dev/null
  python3 - "$OUT/box.rgb" "$WIDTH" "$1" "$2" "$3" "$4" "$5" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
w = int(sys.argv[2])
want = bytes(int(v) for v in sys.argv[3:6])
y0, y1 = int(sys.argv[6]), int(sys.argv[7])
xs, ys = [], []
for y in range(y0, min(y1, len(d) // (3 * w))):
    row = d[y * w * 3:(y + 1) * w * 3]
    run = 0
    for x in range(w):
        if row[x * 3:x * 3 + 3] == want:
            run += 1
            if run >= 12:
                xs.append(x); ys.append(y)
        else:
            run = 0
print(f"{min(xs)} {min(ys)} {max(xs)} {max(ys)}" if xs else "none")
PY
}
# count NAME R G B X0 Y0 X1 Y1: the pixels of exactly that colour in the box (window coordinates)
# of a screenshot kept as OUT/NAME.png.
count() {
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUT/$1.png" 2>/dev/null
  convert "$OUT/$1.png" -depth 8 rgb:"$OUT/$1.rgb" 2>/dev/null
  python3 - "$OUT/$1.rgb" "$WIDTH" "$2" "$3" "$4" "$5" "$6" "$7" "$8" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
w = int(sys.argv[2])
want = bytes(int(v) for v in sys.argv[3:6])
x0, y0, x1, y1 = (int(v) for v in sys.argv[6:10])
n = 0
for y in range(y0, min(y1, len(d) // (3 * w))):
    row = d[y * w * 3:(y + 1) * w * 3]
    n += sum(1 for x in range(x0, min(x1, w)) if row[x * 3:x * 3 + 3] == want)
print(n)
PY
}
# wait_count NAME CMP LIMIT R G B box...: counts until the count compares so, or 60 s pass.
wait_count() {
  local name=$1 cmp=$2 limit=$3 n=0 end=$((SECONDS + 60))
  shift 3
  while [ "$SECONDS" -lt "$end" ]; do
    n=$(count "$name" "$@")
    [ "$n" "$cmp" "$limit" ] && break
    sleep 0.3
  done
  echo "$n"
}
# find_disc: waits for the title bar's account disc (the accent blue in its top 40 rows); prints
# "disc=" and sets dx0 dy0 dx1 dy1 to its box.
find_disc() {
  local disc=none
  for _ in $(seq 1 50); do
    disc=$(find_box 2 38 251 0 40)
    [ "$disc" != none ] && break
    sleep 0.2
  done
  echo "disc=$disc"
  read -r dx0 dy0 dx1 dy1 <<<"$disc"
}
# open_menu_at X Y: clicks there and waits for a menu's dark fill; sets menu to its box (or
# "none") and mx0 my0 mx1 my1.
open_menu_at() {
  xdotool mousemove $((X + $1)) $((Y + $2))
  sleep 0.2
  xdotool click 1
  menu=none
  for _ in $(seq 1 50); do
    sleep 0.2
    menu=$(find_box 34 34 34 40 $HEIGHT)
    [ "$menu" != none ] && break
  done
  read -r mx0 my0 mx1 my1 <<<"$menu"
}
