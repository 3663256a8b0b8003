# Sourced by the dialog window scripts after start_drav: reading the screen's colours (with
# capture and pixel of screen_runs.sh).
. "$(dirname "${BASH_SOURCE[0]}")/../../support/screen_runs.sh"
# find R G B Y0 Y1: the bounding box "x0 y0 x1 y1" of runs of 12 or more pixels of that colour
# between those rows of the screen, or "none".
find_colour() {
  capture
  runs_box "$1" "$2" "$3" 0 "$4" "$5"
}
# column_span X Y0 R G B: from row Y0 down column X, the first run of 8 or more rows whose pixel
# is not R G B, as "y0 y1", or "none" (read from the last capture).
column_span() {
  python3 - "$OUT/screen.rgb" "$1" "$2" "$3" "$4" "$5" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
w, h = 1280, len(data) // (1280 * 3)
x, y0 = int(sys.argv[2]), int(sys.argv[3])
bg = bytes([int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])])
start = None
for y in range(y0, h):
    px = data[(y * w + x) * 3:(y * w + x) * 3 + 3]
    if px != bg:
        if start is None:
            start = y
    else:
        if start is not None and y - start >= 8:
            print(start, y - 1)
            break
        start = None
else:
    print("none")
PY
}
# count_colour R G B Y0 Y1: how many pixels of exactly that colour lie between those rows (of
# the last capture).
count_colour() {
  python3 - "$OUT/screen.rgb" "$1" "$2" "$3" "$4" "$5" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
want = bytes([int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])])
y0, y1 = int(sys.argv[5]), int(sys.argv[6])
row = 1280 * 3
n = 0
for y in range(y0, y1):
    line = data[y * row:(y + 1) * row]
    n += sum(1 for x in range(0, row, 3) if line[x:x + 3] == want)
print(n)
PY
}
# open_account_menu: clicks the title bar's account disc (the accent blue in its top 40 rows)
# and waits for the menu's dark popup fill; prints disc= and menu= and sets $menu to the fill's
# box or "none". Stops drav and exits when there is no disc.
open_account_menu() {
  local disc=none dx0 dy0 dx1 dy1
  for _ in $(seq 1 50); do
    disc=$(find_colour 2 38 251 "$Y" $((Y + 40)))
    [ "$disc" != none ] && break
    sleep 0.2
  done
  echo "disc=$disc"
  [ "$disc" = none ] && { stop_drav; exit 1; }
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
}
# click_for_sign_in_code X Y PRIMARY: clicks the sign-in form's browser button at X Y and waits
# for the code in the dark accent; sets $code to its pixel count. A click lost on a loaded
# machine leaves the form as it was (its e-mail button still at PRIMARY): it is clicked again
# then, and only then.
click_for_sign_in_code() {
  code=0
  for _ in 1 2 3; do
    xdotool mousemove "$1" "$2"
    sleep 0.2
    xdotool click 1
    for _ in $(seq 1 50); do
      sleep 0.2
      capture
      code=$(count_colour 129 147 255 $((Y + 40)) 800)
      [ "$code" -gt 40 ] && return
    done
    [ "$(find_colour 180 250 114 $((Y + 40)) 800)" = "$3" ] || return
  done
}
