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
# The palette's command needs the saved conversation; it is still tried again, since one that
# reached the disk can take a moment to reach the list.
data="${XDG_DATA_HOME:+$XDG_DATA_HOME/drav}"
data="${data:-$HOME/.local/share/drav}"
for _ in $(seq 1 100); do
  ls "$data"/accounts/*/conversations/*.json >/dev/null 2>&1 && break
  sleep 0.1
done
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
