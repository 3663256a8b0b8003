# Sourced by the real-window scripts: reads colours off the whole screen (1280x800).
# capture: the screen now, as $OUT/screen.png and raw RGB in $OUT/screen.rgb for the readers.
capture() {
  import -window root "$OUT/screen.png" 2>/dev/null
  convert "$OUT/screen.png" -depth 8 rgb:"$OUT/screen.rgb" 2>/dev/null
}
# runs_box R G B MIN_X MIN_Y [MAX_Y]: in the last capture, the bounding box "x0 y0 x1 y1" of the
# runs of 12 or more pixels of that colour right of MIN_X, from row MIN_Y to above MAX_Y (the
# screen's foot by default), or "none". Runs only, so the edges of text drawn in it do not count.
runs_box() {
  python3 - "$OUT/screen.rgb" "$@" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
w, h = 1280, 800
want = bytes([int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])])
min_x, min_y = int(sys.argv[5]), int(sys.argv[6])
max_y = min(int(sys.argv[7]), h) if len(sys.argv) > 7 else h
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
# pixel X Y: "r g b" of the last capture.
pixel() {
  python3 -c 'import sys; d=open(sys.argv[1],"rb").read(); i=(int(sys.argv[3])*1280+int(sys.argv[2]))*3; print(d[i],d[i+1],d[i+2])' \
    "$OUT/screen.rgb" "$1" "$2"
}
