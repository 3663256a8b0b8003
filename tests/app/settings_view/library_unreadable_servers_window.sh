#!/bin/bash
# Opens Settings → Library with an mcp.json cut off midway, scrolls to the page's end where the
# MCP servers section sits above Import, and reads the page with tesseract until it names the
# notice. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/settings_common.sh"
. "$(dirname "$0")/library_common.sh"
open_library
# The page right of the page list (the selected row's right edge), so the reader never takes
# the list's words into the notice's lines: light text on the dark theme, read negated and enlarged.
read -r _ _ rx1 _ <<<"$(find_colour_at 2 38 251 $X $((Y + 40)))"
page="$((X + WIDTH - rx1 - 30))x$((HEIGHT - 60))+$((rx1 + 20))+$((Y + 40))"
xdotool mousemove $((X + WIDTH - 260)) $((Y + HEIGHT / 2))
xdotool click --repeat 120 --delay 15 5
words_until "could not read your server list" library_page
stop_drav
