#!/bin/bash
# A conversation export from the real window: a prompt answered by the fake relay, then the
# palette's "Export Conversation"; the options confirm themselves and the archive goes to
# $EXPORT_TO. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
. "$(dirname "$0")/steady_input.sh"
start_drav "$DRAV" "$OUT" '{}'
eval "$(xdotool getwindowgeometry --shell "$win")"
wait_prompt_box || echo "prompt_box=no"
send_prompt
# The command exports the pane's saved conversation: it waits for the answer's ending on disk.
data="${XDG_DATA_HOME:+$XDG_DATA_HOME/drav}"
data="${data:-$HOME/.local/share/drav}"
answered() { grep -qs '"ended_at_epoch"' "$data"/accounts/*/conversations/*.json; }
await 60 answered || echo "answer_saved=no"
palette_pick 'Export Conversation'
await 60 '[ -s "$EXPORT_TO" ]'
[ -s "$EXPORT_TO" ] && echo "exported=yes"
sleep 0.5
import -window root "$OUT/export.png" 2>/dev/null
stop_drav
echo "done=yes"
