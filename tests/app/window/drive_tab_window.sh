#!/bin/bash
# The Drive tab in the real window: a notebook picked in the command palette shows the tab;
# its "+" menu's Notebook entry writes Untitled.notebook.md in Personal. Prints whether it came.
set -u
DRAV=$1
OUT=$2
data="${XDG_DATA_HOME:+$XDG_DATA_HOME/drav}"
data="${data:-${APPDATA:+$APPDATA/drav}}"
data="${data:-$HOME/.local/share/drav}"
mkdir -p "$data/drive/Personal"
: > "$data/drive/Personal/wombat.notebook.md"
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
xdotool key --window "$win" ctrl+shift+p
sleep 0.5
xdotool type --delay 40 'wombat'
sleep 0.5
xdotool key Return
sleep 1
eval "$(xdotool getwindowgeometry --shell "$win")"
# The tools panel follows the tab sidebar: 250 to 540 across, its Drive body 67 below the top
# (title bar 35, icon strip 32); "+" sits 18 left of the panel's edge, 48 into the body.
xdotool mousemove $((X + 519)) $((Y + 115)) click 1
sleep 0.7
import -window root "$OUT/drive_menu.png" 2>/dev/null
# The menu's fourth entry, Notebook (the menu hangs under the "+", its rows 28 high).
xdotool mousemove $((X + 437)) $((Y + 256)) click 1
made=no
end=$((SECONDS + 60))
while [ "$SECONDS" -lt "$end" ]; do
  [ -e "$data/drive/Personal/Untitled.notebook.md" ] && { made=yes; break; }
  sleep 0.2
done
echo "made=$made"
sleep 0.5
import -window root "$OUT/drive_tab.png" 2>/dev/null
close_by_button || kill -9 $PID
kill $WM 2>/dev/null
