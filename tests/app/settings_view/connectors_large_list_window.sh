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
xdotool mousemove $((rx1 + 10)) $((Y + HEIGHT - 20))
words_until "was not read" connectors_page
stop_drav
