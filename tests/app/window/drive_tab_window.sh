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
. "$(dirname "$0")/steady_input.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
eval "$(xdotool getwindowgeometry --shell "$win")"
# The picked notebook opens in the Drive's editor, whose box is (24, 42, 68).
editor_open() { [ "$(xpixels at $((X + 679)) $((Y + 270)))" = "24 42 68" ]; }
# eye_shot NAME: a shot only for a look by eye, taken when SHOT_DIR names a folder for it.
eye_shot() { [ -z "${SHOT_DIR:-}" ] || import -window root "$SHOT_DIR/$1.png" 2>/dev/null; }
palette_pick wombat
await 60 editor_open || echo "editor=no"
# The tools panel follows the tab sidebar: 250 to 540 across, its Drive body 67 below the top
# (title bar 35, icon strip 32); "+" sits 18 left of the panel's edge, 48 into the body, and
# shows a fill under the pointer. The menu hangs under the "+", its rows 28 high; its fourth
# entry is Notebook, whose row fills under the pointer. The menu stands still before the
# pointer goes to it, so the row's change is the pointer's.
made=no
menu_shown() {
  local n
  read -r n _ <<<"$(xpixels range "160x180+$((X + 370))+$((Y + 140))" 120 255 120 255 120 255)"
  [ "${n:-0}" -gt 50 ]
}
if hover_and_press $((X + 519)) $((Y + 115)) "30x30+$((X + 504))+$((Y + 100))"; then
  if await 60 menu_shown && wait_settled "160x180+$((X + 370))+$((Y + 140))" 2; then
    eye_shot drive_menu
    hover_and_press $((X + 437)) $((Y + 256)) "40x16+$((X + 330))+$((Y + 248))" &&
      await 60 '[ -e "$data/drive/Personal/Untitled.notebook.md" ]' && made=yes
  else
    echo "menu=no"
  fi
fi
echo "made=$made"
[ -z "${SHOT_DIR:-}" ] || { sleep 0.5; eye_shot drive_tab; }
close_by_button || kill -9 $PID
kill $WM 2>/dev/null
