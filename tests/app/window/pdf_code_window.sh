#!/bin/bash
# A PDF with a code block from the real window: a prompt sent to the fake relay brings back a
# create_pdf call, which runs on this machine and writes the file into the working folder.
# RELAY_LOG is the fake relay's log.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{}'
eval "$(xdotool getwindowgeometry --shell "$win")"
sleep 1
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 95)) click 1
sleep 0.5
xdotool type --delay 20 "make a pdf of the listing for me"
sleep 0.3
xdotool key Return
wait_for_relay "make a pdf of the listing for me" || echo "prompt_sent=no"
wait_for_relay '"tool_result"' || echo "tool_result=no"
[ -e "$HOME/work/listing.pdf" ] && echo "pdf=yes" || echo "pdf=no"
import -window root "$OUT/pdf-code.png" 2>/dev/null
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
