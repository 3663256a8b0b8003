#!/bin/bash
# The agent pane in the real window: the first pane opens on its conversation with a prompt
# box; typed text goes into it, and one Escape (the box lets go, then the pane) leads to the shell.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../../support/start_drav.sh"
. "$(dirname "$0")/window_signs.sh"
start_agent_window "$DRAV" "$OUT"
PX=$((WX + WW / 2))
# The prompt box drawn is the sign that it takes the keys.
await 60 '[ "$(rows_of $PX "22 22 22")" -gt 20 ]' || echo "prompt_box=no"
import -window root "$OUT/agent-pane.png" 2>/dev/null
echo "prompt_box_rows=$(rows_of $PX '22 22 22')"
echo "body_rows=$(rows_of $PX '5 5 5')"
# Light pixels in the lower part of the window: the typed text is bright on the prompt box.
light() {
  xpixels dump "400x300+$((WX + 20))+$((WY + WH - 360))" 181 |
    awk '$3 > 180 && $4 > 180 && $5 > 180 { n++ } END { print n + 0 }'
}
before=$(light)
xdotool type --delay 20 "hello drav"
# The typed text is drawn once two readings with frames of the window's between them agree on
# more light than before.
await 60 '[ "$(settled 10 light)" -gt "$before" ]'
import -window root "$OUT/agent-typed.png" 2>/dev/null
echo "typed_pixels=$(( $(light) - before ))"
# One Escape: the box lets go and the pane leaves for the shell, whose prompt shows.
xdotool key Escape
left=no
await 60 '[ "$(rows_of $PX "30 30 30")" -gt 60 ]' && left=yes
import -window root "$OUT/agent-left.png" 2>/dev/null
echo "left=$left"
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
