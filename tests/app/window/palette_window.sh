#!/bin/bash
# The command palette in the real window: Ctrl+Shift+P, a fuzzy query and Enter run a command.
# Prints the tab settings file before and after "Toggle Vertical Tabs" ran.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
conf="${APPDATA:+$APPDATA/drav/config}"
conf="${conf:-$HOME/.drav}"
tabs_file="$conf/tab_settings.json"
before=$(cat "$tabs_file" 2>/dev/null)
echo "before=${before:-none}"
xdotool key --window "$win" ctrl+shift+p
sleep 0.5
# Not a substring of any command name: only the fuzzy rule ranks "Toggle Vertical Tabs" first.
xdotool type --delay 40 'tvt'
sleep 0.5
import -window root "$OUT/palette.png"
xdotool key Return
for _ in $(seq 1 100); do [ "$(cat "$tabs_file" 2>/dev/null)" != "$before" ] && break; sleep 0.1; done
echo "after=$(tr -d '\n' < "$tabs_file" 2>/dev/null)"
close_by_button || kill -9 $PID
kill $WM 2>/dev/null
