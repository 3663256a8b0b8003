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
kill $PID 2>/dev/null
for _ in $(seq 1 100); do kill -0 $PID 2>/dev/null || break; sleep 0.05; done
kill -9 $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
