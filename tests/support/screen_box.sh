# Sourced by the real-window scripts after start_drav, with X Y WIDTH HEIGHT set from the window's
# geometry. find_box R G B Y0 Y1: the bounding box ("x0 y0 x1 y1", window-relative) of the runs of
# 12 or more pixels of exactly that colour between rows Y0 and Y1, or "none".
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
