#!/bin/bash
# A conversation export from the real window: a prompt answered by the fake relay, then the
# palette's "Export Conversation"; the options confirm themselves and the archive goes to
# $EXPORT_TO. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{}'
eval "$(xdotool getwindowgeometry --shell "$win")"
sleep 1
send_prompt
sleep 3
# The palette's command; a saved conversation may take a moment, so the command is tried again.
for _ in $(seq 1 10); do
  xdotool key --window "$win" ctrl+shift+p
  sleep 0.6
  xdotool type --delay 40 'Export Conversation'
  sleep 0.5
  xdotool key Return
  for _ in $(seq 1 50); do [ -s "$EXPORT_TO" ] && break 2; sleep 0.2; done
  xdotool key Escape
done
[ -s "$EXPORT_TO" ] && echo "exported=yes"
sleep 0.5
import -window root "$OUT/export.png" 2>/dev/null
stop_drav
echo "done=yes"
