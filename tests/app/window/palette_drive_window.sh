#!/bin/bash
# A Drive workflow, then a Drive prompt, run from the command palette in the real window: each
# one's text lands in the terminal's prompt and Return runs it. Prints whether each command's
# file appeared.
set -u
DRAV=$1
OUT=$2
data="${XDG_DATA_HOME:+$XDG_DATA_HOME/drav}"
data="${data:-${APPDATA:+$APPDATA/drav}}"
data="${data:-$HOME/.local/share/drav}"
mkdir -p "$data/drive/Personal/ops"
printf '%s' '{"name": "Zebra mark", "description": "", "command": "touch zebra_ran"}' \
  > "$data/drive/Personal/ops/zebra.workflow.json"
printf '%s' '{"title": "Yak mark", "description": "", "body": "touch yak_ran"}' \
  > "$data/drive/Personal/ops/yak.prompt.json"
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
xdotool key --window "$win" ctrl+shift+p
sleep 0.5
xdotool type --delay 40 'zebra'
sleep 0.5
xdotool key Return
sleep 1
import -window root "$OUT/pasted.png" 2>/dev/null
xdotool key Return
ran=no
end=$((SECONDS + 60))
while [ "$SECONDS" -lt "$end" ]; do
  [ -e "$HOME/work/zebra_ran" ] && { ran=yes; break; }
  sleep 0.2
done
echo "ran=$ran"
xdotool key --window "$win" ctrl+shift+p
sleep 0.5
xdotool type --delay 40 'yak'
sleep 0.5
xdotool key Return
sleep 1
import -window root "$OUT/prompt_pasted.png" 2>/dev/null
xdotool key Return
prompt_ran=no
end=$((SECONDS + 60))
while [ "$SECONDS" -lt "$end" ]; do
  [ -e "$HOME/work/yak_ran" ] && { prompt_ran=yes; break; }
  sleep 0.2
done
echo "prompt_ran=$prompt_ran"
close_by_button || kill -9 $PID
kill $WM 2>/dev/null
