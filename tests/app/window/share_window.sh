#!/bin/bash
# A share link from the real window: a prompt answered by the fake relay, the pane's
# information button, the card's Share button, then the X clipboard. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{}'
eval "$(xdotool getwindowgeometry --shell "$win")"
click() {
  xdotool mousemove "$1" "$2"
  sleep 0.2
  xdotool mousedown 1
  sleep 0.1
  xdotool mouseup 1
}
sleep 1
click $((X + WIDTH / 2)) $((Y + HEIGHT - 95))
sleep 0.5
xdotool type --delay 20 "$PROMPT"
sleep 0.3
xdotool key Return
wait_for_relay '"turn_start"' || echo "prompt_sent=no"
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
kill $PID 2>/dev/null
for _ in $(seq 1 100); do kill -0 $PID 2>/dev/null || break; sleep 0.05; done
kill -9 $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
