#!/bin/bash
# Opens Settings → Connectors signed out with an mcp.json past the 64 KB a server list may hold
# and reads the page right of the page list with tesseract until "Your own servers" names the
# list as too large. Prints key=value lines: words= is what was read.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/settings_common.sh"
open_settings_window
# Account is selected; Connectors is five rows of 31 below Appearance, 154 under Account.
click $((rx0 + 40)) $((ry0 - 1 + 154 + 5 * 31 + 15))
# Light text on the dark theme, read negated and enlarged.
page="$((X + WIDTH - rx1 - 30))x$((HEIGHT - 60))+$((rx1 + 20))+$((Y + 40))"
words() {
  import -window root -crop "$page" +repage "$OUT/connectors_page.png" 2>/dev/null
  convert "$OUT/connectors_page.png" -colorspace Gray -negate -resize 300% "$OUT/connectors_page-big.png" 2>/dev/null
  ocr "$OUT/connectors_page-big.png" - 2>/dev/null | tr '\n' ' ' | tr -s ' '
}
xdotool mousemove $((rx1 + 10)) $((Y + HEIGHT - 20))
read_words=""
seen=""
for _ in $(seq 1 60); do
  now=$(area_hash "$page")
  if [ "$now" != "$seen" ]; then
    seen=$now
    read_words=$(words)
    grep -q "was not read" <<<"$read_words" && break
  fi
  sleep 0.3
done
echo "words=$read_words"
stop_drav
