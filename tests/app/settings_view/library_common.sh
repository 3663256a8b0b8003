# Sourced by the Library page's window scripts after settings_common.sh: a finder of runs of
# one colour, and the walk to the Library page.
# boxes R G B X0 X1 Y0 MIN_RUN: the "y0 y1 x" of vertical runs of that colour at least MIN_RUN
# tall inside the box, one per run start (leftmost x), top to bottom; or "none".
boxes() {
  capture
  python3 - "$OUT/screen.rgb" "$@" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
w, h = 1280, 800
want = bytes([int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])])
x0, x1, y0, run_min = int(sys.argv[5]), int(sys.argv[6]), int(sys.argv[7]), int(sys.argv[8])
found = {}
for x in range(x0, x1):
    run = 0
    for y in range(y0, h + 1):
        hit = y < h and data[(y * w + x) * 3:(y * w + x) * 3 + 3] == want
        if hit:
            run += 1
            continue
        if run >= run_min:
            key = (y - run) // 4
            if key not in found or found[key][2] > x:
                found[key] = (y - run, y - 1, x)
        run = 0
out = sorted(found.values())
print(" ".join(f"{a},{b},{c}" for a, b, c in out) if out else "none")
PY
}
# open_library: Ctrl+comma, then the page list's Library row; gives rx, ry0 (the selected row
# Account's left and top) or stops.
open_library() {
  xdotool key --window "$win" ctrl+comma
  sleep 1
  # The page list: Account is selected, Library is its sixth row after the 154-point gap.
  row=none
  for _ in $(seq 1 150); do
    row=$(boxes 2 38 251 $X $((X + 600)) $((Y + 40)) 12 | cut -d' ' -f1)
    [ "$row" != none ] && break
    sleep 0.2
  done
  echo "opened=$([ "$row" != none ] && echo yes || echo no)"
  [ "$row" = none ] && { stop_drav; exit 1; }
  IFS=, read -r ry0 ry1 rx <<<"$row"
  click $((rx + 40)) $((ry0 + 154 + 6 * 31 + 12))
  sleep 1
}
