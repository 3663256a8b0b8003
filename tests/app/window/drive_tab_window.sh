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
eval "$(xdotool getwindowgeometry --shell "$win")"
# The picked notebook opens in the Drive's editor, whose box is (24, 42, 68). Under load the
# palette can miss keys typed before it is drawn, so the pick is tried again until it shows.
editor_open() { [ "$(xpixels at $((X + 679)) $((Y + 270)))" = "24 42 68" ]; }
# eye_shot NAME: a shot only for a look by eye, taken when SHOT_DIR names a folder for it.
eye_shot() { [ -z "${SHOT_DIR:-}" ] || import -window root "$SHOT_DIR/$1.png" 2>/dev/null; }
for _ in 1 2 3 4; do
  xdotool key --window "$win" ctrl+shift+p
  sleep 1
  xdotool type --delay 40 'wombat'
  sleep 1
  xdotool key Return
  end=$((SECONDS + 20))
  while [ "$SECONDS" -lt "$end" ] && ! editor_open; do sleep 0.2; done
  editor_open && break
  xdotool key Escape
done
# The tools panel follows the tab sidebar: 250 to 540 across, its Drive body 67 below the top
# (title bar 35, icon strip 32); "+" sits 18 left of the panel's edge, 48 into the body. The
# menu's fourth entry is Notebook (the menu hangs under the "+", its rows 28 high); a click that
# reached a frame before the menu was drawn is tried again.
made=no
for _ in 1 2 3 4 5; do
  xdotool mousemove $((X + 519)) $((Y + 115))
  sleep 0.3
  xdotool click 1
  sleep 1.5
  eye_shot drive_menu
  xdotool mousemove $((X + 437)) $((Y + 256))
  sleep 0.3
  xdotool click 1
  end=$((SECONDS + 15))
  while [ "$SECONDS" -lt "$end" ]; do
    [ -e "$data/drive/Personal/Untitled.notebook.md" ] && { made=yes; break 2; }
    sleep 0.2
  done
  xdotool key Escape
done
echo "made=$made"
[ -z "${SHOT_DIR:-}" ] || { sleep 0.5; eye_shot drive_tab; }
close_by_button || kill -9 $PID
kill $WM 2>/dev/null
