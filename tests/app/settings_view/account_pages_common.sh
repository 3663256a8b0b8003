# Sourced by the account pages' window scripts after settings_common.sh: `bands R G B MIN_X`
# prints "y0 y1 x0 x1" per band of rows holding a run of 60 or more pixels of the colour right
# of MIN_X, one band a line, top to bottom; `open_page_list` opens the settings window and sets
# ry0 ry1 rx0 rx1 to the selected row's band; and `open_account_page ROW` then clicks that row
# of the Account group (0 Account, 1 Profile, 2 Security), leaving the page list's right edge
# in $nav_right. The readers after them look right of the page list ($rx1).
. "$(dirname "$0")/page_wheel.sh"
bands() {
  # The raw copy serves the readers that follow.
  "$TOOLS/xpixels" raw "$OUT/screen.rgb"
  "$TOOLS/xpixels" hruns "$((1280 - $4))x800+$4+0" 60 "$1" "$2" "$3" |
    awk '{ if (n && $1 > y1 + 1) { print y0, y1, x0, x1; n = 0 }
           if (!n) { y0 = $1; x0 = $2; x1 = $3; n = 1 } if ($2 < x0) x0 = $2; if ($3 > x1) x1 = $3; y1 = $1 }
      END { if (n) print y0, y1, x0, x1 }'
}
open_page_list() {
  xdotool key --window "$win" ctrl+comma
  local row=""
  for _ in $(seq 1 50); do
    row=$(bands 2 38 251 "$X" | head -1)
    [ -n "$row" ] && break
    sleep 0.2
  done
  echo "opened=$([ -n "$row" ] && echo yes || echo no)"
  [ -z "$row" ] && { stop_drav; exit 1; }
  read -r ry0 ry1 rx0 rx1 <<<"$row"
}
open_account_page() {
  open_page_list
  nav_right=$rx1
  # Rows are 31 apart.
  click $((rx0 + 40)) $((ry0 - 1 + 31 * $1 + 15))
}
# open_page_by_search TEXT: types TEXT into the search field above the page list and clicks the
# one page it leaves, which takes the first row.
open_page_by_search() {
  open_page_list
  click $((rx0 + 100)) $((ry0 - 52))
  sleep 0.3
  xdotool type --delay 30 "$1"
  sleep 0.5
  click $((rx0 + 40)) $((ry0 + 15))
}
# wait_value_boxes MIN: waits up to 20 s until MIN or more bands of the value-box fill #121212
# show; sets boxes to the bands.
wait_value_boxes() {
  boxes=""
  for _ in $(seq 1 100); do
    boxes=$(bands 18 18 18 $((rx1 + 20)))
    [ "$(echo "$boxes" | grep -c .)" -ge "$1" ] && break
    sleep 0.2
  done
}
# scroll_to_band NOTCHES R G B: with the pointer over the page, that many wheel notches down
# (wheel_down, page_wheel.sh), then waits up to 30 s for a band of that colour; prints the first
# band, or nothing.
scroll_to_band() {
  xdotool mousemove $((rx1 + 200)) 500
  wheel_down "$1" >&2
  local band=""
  for _ in $(seq 1 150); do
    band=$(bands "$2" "$3" "$4" $((rx1 + 20)) | head -1)
    [ -n "$band" ] && break
    sleep 0.2
  done
  echo "$band"
}
# file_came FILE TRIES: "yes" once FILE is there (looked for every 0.2 s, TRIES times), else "no".
file_came() {
  for _ in $(seq 1 "$2"); do
    sleep 0.2
    [ -f "$1" ] && { echo yes; return; }
  done
  echo no
}
# end_with_shots PAGE DONE: reads the screen half a second on; with SHOT_DIR set, keeps
# OUT/PAGE.png and that screen as DONE.png there; then stops drav.
end_with_shots() {
  sleep 0.5
  capture
  [ -n "${SHOT_DIR:-}" ] && cp "$OUT/$1.png" "$SHOT_DIR/" && cp "$OUT/screen.png" "$SHOT_DIR/$2.png"
  stop_drav
}
