#!/bin/bash
# Keyboard focus in the settings window of the real window, under the X server xvfb-run
# started: Tab twice puts the focus ring on the close button (past the tab list), Down moves it
# onto "Search settings", whose field then takes the typed word and filters the page list;
# Down rings the one row left, and Return opens that page and does nothing else. Prints
# key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/settings_common.sh"
open_settings_window
# The page list's column (as wide as the selected Account row), below the search field.
list="$((rx1 - rx0 + 1))x$((HEIGHT - 200))+$rx0+$((Y + 125))"
# blue_rows: the rows of the selected page's blue (2,38,251) in the column, as "y0 y1", or "none".
blue_rows() {
  "$TOOLS/xpixels" hruns "$list" 100 2 38 251 | awk 'NR == 1 { y0 = $1 } { y1 = $1 } END { if (NR) print y0, y1; else print "none" }'
}
# The close button's ring is its hover wash (32,32,32), left of its ×.
xdotool key Tab Tab
wait_until '[ "$(xpixels at $((X + WIDTH - 32)) $((Y + 59)))" = "32 32 32" ]' 100 && echo "close_ring=yes" || echo "close_ring=no"
# The search field's ring: the toolkit's navigation outline (66,150,250) around it.
xdotool key Down
wait_until '[ "$(xpixels near 30 "$((rx1 - rx0 + 1))x30+$rx0+$((Y + 89))" 66 150 250 | cut -d" " -f1)" -gt 20 ]' 100 &&
  echo "search_ring=yes" || echo "search_ring=no"
import -window root "$OUT/search_ringed.png"
# "short" leaves one page, Keyboard shortcuts: the selected Account row is filtered away.
xdotool type --delay 40 short
wait_until '[ "$(blue_rows)" = none ]' 100 && echo "filtered=yes" || echo "filtered=no"
import -window root "$OUT/filtered.png"
# Down rings the row: its hover wash (32,32,32) across the column.
xdotool key Down
ring=none
end=$((SECONDS + 10))
while [ "$SECONDS" -lt "$end" ]; do
  ring=$("$TOOLS/xpixels" hruns "$list" 150 32 32 32 | awk 'NR == 1 { y0 = $1 } { y1 = $1 } END { if (NR) print y0, y1; else print "none" }')
  [ "$ring" != none ] && break
  sleep 0.1
done
echo "ringed_row=$ring"
# Return selects that row: the blue fill takes its place, and the window stays open.
xdotool key Return
selected=none
end=$((SECONDS + 10))
while [ "$SECONDS" -lt "$end" ]; do
  selected=$(blue_rows)
  [ "$selected" != none ] && break
  sleep 0.1
done
echo "selected_row=$selected"
sleep 1
echo "still_selected=$(blue_rows)"
import -window root "$OUT/row_opened.png"
# The page's heading, right of the column, read with tesseract (dark ink on white, larger).
import -window root -crop "400x50+$((rx1 + 40))+$((Y + 55))" +repage -colorspace Gray -negate -resize 300% \
  "$OUT/page_title.png" 2>/dev/null
echo "page_title=$(ocr "$OUT/page_title.png" - 2>/dev/null | tr '\n' ' ' | tr -s ' ')"
[ -n "${KEEP_SHOTS:-}" ] && cp "$OUT"/*.png "$KEEP_SHOTS/"
stop_drav
