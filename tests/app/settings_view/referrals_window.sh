#!/bin/bash
# Opens the settings window with Ctrl+comma, finds the Referrals page through the search
# field, types an address into the e-mail box and presses Return; the fake xdg-open on PATH
# records the mail link. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/settings_common.sh"
. "$(dirname "$0")/account_pages_common.sh"
open_page_by_search referrals
# The link box and the e-mail box are the first two bands of the value-box fill #121212.
wait_value_boxes 2
echo "boxes=$(echo "$boxes" | grep -c .)"
import -window root "$OUT/referrals_page.png" 2>/dev/null
read -r by0 by1 bx0 bx1 <<<"$(echo "$boxes" | sed -n 2p)"
click $((bx0 + 40)) $(((by0 + by1) / 2))
sleep 0.3
xdotool type --delay 30 "ada+x@example.com"
sleep 0.3
xdotool key Return
echo "sent=$(file_came "$OPENER_ARGS" 100)"
end_with_shots referrals_page referrals_sent
