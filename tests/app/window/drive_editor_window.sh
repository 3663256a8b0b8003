#!/bin/bash
# A Drive notebook picked in the command palette opens in the Drive editor beside the tools
# panel; a click in its text, typed words, "/", Up and Return are written to the file by the
# editor's own autosave. Prints the file's bytes (hex) once they hold the divider.
set -u
DRAV=$1
OUT=$2
data="${XDG_DATA_HOME:+$XDG_DATA_HOME/drav}"
data="${data:-${APPDATA:+$APPDATA/drav}}"
data="${data:-$HOME/.local/share/drav}"
note="$data/drive/Personal/ops/quokka memo.notebook.md"
mkdir -p "$(dirname "$note")"
: > "$note"
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
xdotool key --window "$win" ctrl+shift+p
sleep 0.5
xdotool type --delay 40 'quokka'
sleep 0.5
xdotool key Return
sleep 1
# The editor follows the tab sidebar (250 points) and the tools panel (320): its text field
# lies 570 to 850 across the window.
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove $((X + 710)) $((Y + 350)) click 1
sleep 0.5
xdotool type --delay 40 'hi /'
sleep 0.5
xdotool key Up
sleep 0.3
xdotool key Return
bytes=""
end=$((SECONDS + 60))
while [ "$SECONDS" -lt "$end" ]; do
  bytes=$(od -An -tx1 "$note" | tr -d ' \n')
  [ "$bytes" = "6869202d2d2d0a" ] && break
  sleep 0.2
done
echo "note=$bytes"
import -window root "$OUT/drive_editor.png" 2>/dev/null
close_by_button || kill -9 $PID
kill $WM 2>/dev/null
