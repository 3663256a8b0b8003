#!/bin/bash
# A share link from the real window: a prompt answered by the fake relay, the pane's
# information button, the card's Share button, then the X clipboard. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{}'
eval "$(xdotool getwindowgeometry --shell "$win")"
sleep 1
send_prompt
sleep 2
# The header's information button sits 68 points left of the pane's right edge; the card's
# Share button is the last of its row.
copied=""
for _ in $(seq 1 20); do
  click $((X + WIDTH - 68)) $((Y + 52))
  sleep 0.8
  click $((X + WIDTH - 62)) $((Y + 94))
  for _ in $(seq 1 20); do
    copied=$(xclip -o -selection clipboard 2>/dev/null)
    [ "$copied" = "$URL" ] && break 2
    sleep 0.2
  done
done
echo "clipboard=$copied"
import -window root "$OUT/share.png" 2>/dev/null
stop_drav
echo "done=yes"
