#!/bin/bash
# The settings window's keyboard on each of three openings of the real window, under the X
# server xvfb-run started: the first closed by Escape with the ring on a page row, the second
# by a click on its ×. Each opening: Tab rings the sidebar, then the close button, then
# "Search settings"; the word typed next filters the page list, Down rings the one row left
# and Return opens that page. Prints key=value lines, each name ending in the opening's number.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/settings_common.sh"
# The word typed into the search field, and the one page whose title holds it.
WORD=appearance
# ringed NAME TEST: prints NAME=yes once TEST holds (up to ten seconds), else NAME=no.
ringed() { wait_until "$2" 100 && echo "$1=yes" || echo "$1=no"; }
# The page list's column below the search field, and its rows' colours (see
# settings_focus_window.sh).
column() { echo "$((rx1 - rx0 + 1))x$((HEIGHT - 200))+$rx0+$((Y + 125))"; }
runs_of() {
  "$TOOLS/xpixels" hruns "$(column)" "$1" "$2" "$3" "$4" |
    awk 'NR == 1 { y0 = $1 } { y1 = $1 } END { if (NR) print y0, y1; else print "none" }'
}
# settle_on NAME CMD: prints NAME= the output of CMD once it is not "none" (up to ten seconds).
settle_on() {
  local got=none end=$((SECONDS + 10))
  while [ "$SECONDS" -lt "$end" ]; do
    got=$($2)
    [ "$got" != none ] && break
    sleep 0.1
  done
  echo "$1=$got"
}
blue_rows() { runs_of 100 2 38 251; }
ring_rows() { runs_of 150 32 32 32; }
# The sidebar's ring: the toolkit's navigation outline (66,150,250) down its inner right edge.
sidebar_ring() { xpixels count "12x400+$((X + 240))+$((Y + 150))" 66 150 250 | cut -d" " -f1; }
# One opening, N its number: the keys of a first opening, each checked as it lands.
keyboard_round() {
  local n=$1
  xdotool key Tab
  ringed "sidebar_ring_$n" '[ "$(sidebar_ring)" -gt 100 ]'
  xdotool key Tab
  ringed "close_ring_$n" '[ "$(xpixels at $((X + WIDTH - 32)) $((Y + 59)))" = "32 32 32" ]'
  xdotool key Tab
  ringed "search_ring_$n" '[ "$(xpixels near 30 "$((rx1 - rx0 + 1))x30+$rx0+$((Y + 89))" 66 150 250 | cut -d" " -f1)" -gt 20 ]'
  import -window root "$OUT/search_ringed_$n.png"
  xdotool type --delay 40 "$WORD"
  ringed "filtered_$n" '[ "$(blue_rows)" = none ]'
  xdotool key Down
  settle_on "ringed_row_$n" ring_rows
  xdotool key Return
  settle_on "selected_row_$n" blue_rows
  import -window root "$OUT/row_opened_$n.png"
  import -window root -crop "400x50+$((rx1 + 40))+$((Y + 55))" +repage -colorspace Gray -negate -resize 300% \
    "$OUT/page_title_$n.png" 2>/dev/null
  echo "page_title_$n=$(ocr "$OUT/page_title_$n.png" - 2>/dev/null | tr '\n' ' ' | tr -s ' ')"
}
# closed N: prints closed_N=yes once the page list's column shows no blue row (up to ten s).
closed() { ringed "closed_$1" '[ "$(blue_rows)" = none ] && [ "$(xpixels at $((X + WIDTH - 32)) $((Y + 59)))" != "32 32 32" ]'; }

open_settings_window
keyboard_round 1
# Escape with the ring on the opened page's row.
xdotool key Escape
closed 1
open_settings_window
keyboard_round 2
# The ×, clicked once the window has drawn it hovered (its wash, left of the glyph).
click_hovered $((X + WIDTH - 24)) $((Y + 59)) $((X + WIDTH - 32)) $((Y + 59)) "32 32 32" 10
# The pointer leaves the ×, whose hover wash would read as its ring.
xdotool mousemove $((X + 600)) $((Y + 400))
closed 2
open_settings_window
keyboard_round 3
[ -n "${KEEP_SHOTS:-}" ] && cp "$OUT"/*.png "$KEEP_SHOTS/"
stop_drav
