# Sourced by the account pages' window scripts after settings_common.sh: `shot` reads the screen,
# `bands R G B MIN_X` prints "y0 y1 x0 x1" per band of rows holding a run of 60 or more pixels
# of the colour right of MIN_X, one band a line, top to bottom, and `open_account_page ROW`
# opens the settings window and clicks that row of the Account group (0 Account, 1 Profile,
# 2 Security), leaving the page list's right edge in $nav_right.
shot() {
  import -window root "$OUT/screen.png" 2>/dev/null
  convert "$OUT/screen.png" -depth 8 rgb:"$OUT/screen.rgb" 2>/dev/null
}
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
open_account_page() {
  xdotool key --window "$win" ctrl+comma
  local row=""
  for _ in $(seq 1 50); do
    row=$(bands 2 38 251 "$X" | head -1)
    [ -n "$row" ] && break
    sleep 0.2
  done
  echo "opened=$([ -n "$row" ] && echo yes || echo no)"
  [ -z "$row" ] && { kill $PID $WM; exit 1; }
  local ry0 ry1 rx0 rx1
  read -r ry0 ry1 rx0 rx1 <<<"$row"
  nav_right=$rx1
  # Rows are 31 apart.
  click $((rx0 + 40)) $((ry0 - 1 + 31 * $1 + 15))
}
