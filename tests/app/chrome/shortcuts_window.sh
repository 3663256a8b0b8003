#!/bin/bash
# The two shortcut windows in the real window: Ctrl+/ docks the quick reference on the right,
# Escape closes it; the account menu's row opens the full list, whose search narrows it.
# Counts the key caps' and the stripes' fills in screenshots. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$win")"
. "$(dirname "$0")/../../support/screen_box.sh"
right=$((WIDTH - 300))
# The dark theme's key cap fill in the right-hand 300 points below the title bar.
caps_before=$(count caps_before 42 42 42 $right 40 $WIDTH $HEIGHT)
echo "caps_before=$caps_before"
xdotool key --window "$win" ctrl+slash
echo "caps_open=$(wait_count caps_open -gt $((caps_before + 3000)) 42 42 42 $right 40 $WIDTH $HEIGHT)"
xdotool key --window "$win" Escape
echo "caps_closed=$(wait_count caps_closed -lt 500 42 42 42 $right 40 $WIDTH $HEIGHT)"
left=$((WIDTH / 2 - 300))
list_before=$(count list_before 42 42 42 $left 60 $((left + 600)) $HEIGHT)
echo "list_before=$list_before"
# The full list, from the account menu's "Keyboard shortcuts" row: the dark menu fill's box
# gives the menu, and the row is found by its hover fill, the accent blue.
find_disc
open_menu_at $(((dx0 + dx1) / 2)) $(((dy0 + dy1) / 2))
echo "menu=$menu"
# Signed out, the menu ends with "Keyboard shortcuts", a rule, "Documentation", "Feedback",
# "View app data", a rule, "Provider keys (BYOK)" and "Billing and Usage" (26-point rows,
# 9-point rules, 8 below the last row): the row's centre is 169 above the fill's bottom.
xdotool mousemove $((X + (mx0 + mx1) / 2)) $((Y + my1 - 169))
sleep 0.3
xdotool click 1
# The full list: the dark theme's key cap fill in the middle 600 points of the window.
echo "list_caps=$(wait_count list_open -gt 8000 42 42 42 $left 60 $((left + 600)) $HEIGHT)"
# Only the two splits match: six caps stay.
xdotool type --delay 60 'split'
echo "list_split=$(wait_count list_split -lt 3000 42 42 42 $left 60 $((left + 600)) $HEIGHT)"
xdotool key --window "$win" Escape
# Closed, the middle holds what it held before the list opened.
echo "list_closed=$(wait_count list_closed -le "$list_before" 42 42 42 $left 60 $((left + 600)) $HEIGHT)"
close_by_button || kill -9 $PID
kill $WM 2>/dev/null
