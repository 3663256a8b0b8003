# Sourced by the dialog window scripts after start_drav: reading the screen's colours.
# The readers below look at the screen directly (xpixels), which a loaded machine does in
# milliseconds where a shot dumped to a file takes seconds.
. "$(dirname "${BASH_SOURCE[0]}")/../window/steady_input.sh"
# find_colour R G B Y0 Y1: the bounding box "x0 y0 x1 y1" of runs of 12 or more pixels of that
# colour between those rows of the screen, or "none".
find_colour() {
  local b x0 y0 x1 y1
  b=$(xpixels box "1280x$(($5 - $4))+0+$4" 12 "$1" "$2" "$3")
  [ -z "$b" ] || [ "$b" = none ] && { echo none; return; }
  # xpixels gives each run from its twelfth pixel on; the box starts at the run's first.
  read -r x0 y0 x1 y1 <<<"$b"
  echo "$((x0 - 11)) $y0 $x1 $y1"
}
# column_span X Y0 R G B: from row Y0 down column X, the first run of 8 or more rows whose pixel
# is not R G B, as "y0 y1", or "none".
column_span() {
  xpixels rows "1x$((800 - $2))+$1+$2" "$3" "$4" "$5" |
    awk -v prev=$(($2 - 1)) '$1 - prev - 1 >= 8 { print prev + 1, $1 - 1; found = 1; exit } { prev = $1 }
      END { if (!found) print "none" }'
}
# count_colour R G B Y0 Y1: how many pixels of exactly that colour lie between those rows.
count_colour() {
  local n
  read -r n _ <<<"$(xpixels count "1280x$(($5 - $4))+0+$4" "$1" "$2" "$3")"
  echo "${n:-0}"
}
# eye_shot NAME: a shot only for a look by eye, taken when SHOT_DIR names a folder for it.
eye_shot() { [ -z "${SHOT_DIR:-}" ] || import -window root "$SHOT_DIR/$1.png" 2>/dev/null; }
# pixel X Y: "r g b" of the screen there.
pixel() { xpixels at "$1" "$2"; }
# open_account_menu: clicks the title bar's account disc (the accent blue in its top 40 rows),
# once the pointer there shows the hand, and waits for the menu's dark popup fill; prints disc=
# and menu= and sets $menu to the fill's box or "none". Stops drav and exits when there is no
# disc.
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
  menu=none
  hand_and_press $(((dx0 + dx1) / 2)) $(((dy0 + dy1) / 2)) || { echo "menu=$menu"; return; }
  for _ in $(seq 1 300); do
    sleep 0.2
    menu=$(find_colour 34 34 34 $((Y + 40)) 800)
    [ "$menu" != none ] && break
  done
  echo "menu=$menu"
}
# click_for_sign_in_code X Y: clicks the sign-in form's browser button at X Y once the button
# shows the pointer over it (its fill 50 to the left changes), and waits (up to 60 s) for the
# code in the dark accent; sets $code to its pixel count, and prints drav's last log lines when
# it never comes.
click_for_sign_in_code() {
  code=0
  hover_and_press "$1" "$2" "8x6+$(($1 - 50))+$(($2 - 3))" || return
  for _ in $(seq 1 300); do
    sleep 0.2
    code=$(count_colour 129 147 255 $((Y + 40)) 800)
    [ "$code" -gt 40 ] && return
  done
  echo "sign_in_log=$(tail -n 8 "${OUT:?}/drav.log" | tr '\n' '|')"
}
# approve_sign_in: the fake relay's next device poll answers the approval: APPROVAL_FILE's text
# goes in place of POLL_FILE's, whole (a poll never reads half a file).
approve_sign_in() {
  cp "${APPROVAL_FILE:?}" "${POLL_FILE:?}.tmp" && mv "$POLL_FILE.tmp" "$POLL_FILE"
}
