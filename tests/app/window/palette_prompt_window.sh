#!/bin/bash
# A library prompt run from the command palette in the real window, in the agent pane: the
# filled prompt goes to the fake relay ($RELAY_LOG) as the user's turn. Prints "seen=yes|no".
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
library_prompt zulu-check "Zulu check" "Says the word." "Say the zulu word quokka."
start_drav "$DRAV" "$OUT" '{}'
# The palette takes the folder's prompts from the library cache, which the first opening only
# starts to fill; the second opening lists them.
sleep 1
xdotool key --window "$win" ctrl+shift+p
sleep 0.5
xdotool key Escape
sleep 3
xdotool key --window "$win" ctrl+shift+p
sleep 0.5
xdotool type --delay 40 'zulu check'
sleep 0.5
import -window root "$OUT/palette-prompt.png" 2>/dev/null
xdotool key Return
seen=no
wait_for_relay 'quokka' && seen=yes
sleep 1
import -window root "$OUT/palette-prompt-sent.png" 2>/dev/null
echo "seen=$seen"
close_by_button || kill -9 $PID
kill $WM 2>/dev/null
echo "done=yes"
