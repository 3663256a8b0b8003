#!/bin/bash
# Opens the settings window with Ctrl+comma, finds the About page through the search field and
# clicks it; OUT/about.png is the page as shown. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/settings_common.sh"
. "$(dirname "$0")/account_pages_common.sh"
open_page_by_search about
sleep 1.5
capture
cp "$OUT/screen.png" "$OUT/about.png"
echo "page_right=$rx1"
stop_drav
echo "done=yes"
