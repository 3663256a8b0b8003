# Sourced by the settings window's scripts after settings_common.sh: finds controls on a
# screenshot of the root window ($OUT/screen.png). Each prints one "x0 y0 x1 y1" box, or "none".
# fills R G B MIN_Y MIN_RUN [MIN_X]: the box "x0 y0 x1 y1" of the first block of rows below MIN_Y
# holding runs of MIN_RUN or more pixels of that colour right of MIN_X, or "none".
fills() {
  capture
  python3 - "$OUT/screen.rgb" "$@" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
w, h = 1280, 800
want = bytes([int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])])
box = None
for y in range(max(int(sys.argv[5]), 0), h):
    row = data[y * w * 3:(y + 1) * w * 3]
    x = int(sys.argv[7]) if len(sys.argv) > 7 else 0
    while x < w and box is None:
        if row[x * 3:x * 3 + 3] == want:
            s = x
            while x < w and row[x * 3:x * 3 + 3] == want:
                x += 1
            if x - s >= int(sys.argv[6]):
                box = [s, y, x - 1, y]
        x += 1
    if box:
        break
# Down the block's left margin, which text never covers.
if box:
    px = box[0] + 3
    while box[3] + 1 < h and data[((box[3] + 1) * w + px) * 3:((box[3] + 1) * w + px) * 3 + 3] == want:
        box[3] += 1
print(" ".join(map(str, box)) if box else "none")
PY
}
# blue_ink MIN_Y MAX_Y: the box "x0 y0 x1 y1" of the blue pixels in those rows (thin text in the
# accent colour never reaches the exact colour).
blue_ink() {
  capture
  python3 - "$OUT/screen.rgb" "$@" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
w, h = 1280, 800
xs, ys = [], []
for y in range(max(int(sys.argv[2]), 0), min(int(sys.argv[3]), h)):
    for x in range(w):
        r, g, b = data[(y * w + x) * 3:(y * w + x) * 3 + 3]
        if b > 90 and b > r + 40 and b > g + 30:
            xs.append(x); ys.append(y)
print(f"{min(xs)} {min(ys)} {max(xs)} {max(ys)}" if xs else "none")
PY
}
# green_fill MIN_Y: the box of the first filled green button under MIN_Y (its fill is blended
# with the page, so the test is on the hue).
green_fill() {
  capture
  python3 - "$OUT/screen.rgb" "$@" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
w, h = 1280, 800
xs, ys = [], []
for y in range(max(int(sys.argv[2]), 0), h):
    hit = False
    for x in range(w):
        r, g, b = data[(y * w + x) * 3:(y * w + x) * 3 + 3]
        if g > 150 and g > r + 20 and g > b + 60:
            xs.append(x); ys.append(y); hit = True
    if not hit and ys:
        break
print(f"{min(xs)} {min(ys)} {max(xs)} {max(ys)}" if xs else "none")
PY
}
# open_account_rows: Ctrl+comma, then waits for "Log out", the one button outlined in the control
# border colour on its own line with the e-mail, under which the Account page's rows start;
# prints "opened=" and sets ox0 oy0 ox1 oy1 to its box, or stops.
open_account_rows() {
  open_settings_until 100 fills 49 49 49 $((Y + 40)) 30
  read -r ox0 oy0 ox1 oy1 <<<"$box"
}
