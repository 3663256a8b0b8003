#!/bin/bash
# The footer's relay pill against a relay that answers no HTTP request ("/health" included)
# but runs turns on its turn channel.
#   RELAY_LOG=... RELAY_PID=... RELAY_PORT=... relay_pill_window.sh DRAV OUT
# Prints "red_before=" (the red text pixels in the pill's place at the footer's right end, once
# the probe has given up on "/health"), "red_after_turn=" (once a streamed turn has ended and
# been saved), then ends the relay and sends a second prompt, which cannot connect:
# "red_after_failed_turn=". Each count is read once the screen shows the awaited sign, else
# after the wait.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{}'
eval "$(xdotool getwindowgeometry --shell "$win")"
# "relay offline" is drawn in red, right-aligned 14 points in from the footer's right end; the
# pill's place holds nothing else of a red hue.
PILL="110x26+$((X + WIDTH - 124))+$((Y + HEIGHT - 29))"
red() {
  local n
  read -r n _ <<<"$(xpixels range "$PILL" 120 255 0 90 0 90)"
  echo "${n:-0}"
}
data="${XDG_DATA_HOME:+$XDG_DATA_HOME/drav}"
data="${data:-$HOME/.local/share/drav}"
answered() { grep -qs '"ended_at_epoch"' "$data"/accounts/*/conversations/*.json; }
wait_prompt_box || echo "prompt_box=no"
await 60 '[ "$(red)" -gt 0 ]'
echo "red_before=$(red)"
import -window root "$OUT/relay-pill-before.png" 2>/dev/null
PROMPT='say hello' send_prompt
await 60 answered || echo "answer_saved=no"
await 10 '[ "$(red)" -eq 0 ]'
echo "red_after_turn=$(red)"
import -window root "$OUT/relay-pill-after-turn.png" 2>/dev/null
# The relay goes away: its port refuses connections from now on.
kill "$RELAY_PID"
await 30 '! (exec 3<>"/dev/tcp/127.0.0.1/$RELAY_PORT") 2>/dev/null' || echo "relay_ended=no"
click $((X + WIDTH / 2)) $((Y + HEIGHT - 95))
sleep 0.5
xdotool type --delay 20 'say hello again'
xdotool key Return
await 30 '[ "$(red)" -gt 0 ]'
echo "red_after_failed_turn=$(red)"
import -window root "$OUT/relay-pill-after-failed-turn.png" 2>/dev/null
stop_drav
echo "done=yes"
