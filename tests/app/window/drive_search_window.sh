#!/bin/bash
# The Drive tab's Search button in the real window: the field it opens takes the typed word
# at once, so the list keeps only the matching notebook; a click on the row that now comes
# second opens it in the editor, and typed text is autosaved into that file.
set -u
DRAV=$1
OUT=$2
data="${XDG_DATA_HOME:+$XDG_DATA_HOME/drav}"
data="${data:-${APPDATA:+$APPDATA/drav}}"
data="${data:-$HOME/.local/share/drav}"
mkdir -p "$data/drive/Personal"
: > "$data/drive/Personal/aardvark.notebook.md"
: > "$data/drive/Personal/wombat.notebook.md"
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
# eye_shot NAME: a shot only for a look by eye, taken when SHOT_DIR names a folder for it.
eye_shot() { [ -z "${SHOT_DIR:-}" ] || import -window root "$SHOT_DIR/$1.png" 2>/dev/null; }
xdotool key --window "$win" ctrl+shift+p
sleep 0.5
xdotool type --delay 40 'aardvark'
sleep 0.5
xdotool key Return
sleep 1
eval "$(xdotool getwindowgeometry --shell "$win")"
# The Search button sits 54 left of the panel's edge (540), 4 into the Drive body (67 down).
xdotool mousemove $((X + 496)) $((Y + 82)) click 1
sleep 0.7
xdotool type --delay 40 'wombat'
sleep 0.7
eye_shot drive_search
# The rows start under PERSONAL, 24 high: the second is wombat only while the search holds
# (aardvark sorts first without it).
xdotool mousemove $((X + 400)) $((Y + 213)) click 1
sleep 0.7
xdotool mousemove $((X + 710)) $((Y + 350)) click 1
sleep 0.5
xdotool type --delay 40 'hi'
got=none
end=$((SECONDS + 60))
while [ "$SECONDS" -lt "$end" ]; do
  [ "$(cat "$data/drive/Personal/wombat.notebook.md")" = "hi" ] && { got=wombat; break; }
  [ "$(cat "$data/drive/Personal/aardvark.notebook.md")" = "hi" ] && { got=aardvark; break; }
  sleep 0.2
done
echo "written=$got"
eye_shot drive_search_after
close_by_button || kill -9 $PID
kill $WM 2>/dev/null
