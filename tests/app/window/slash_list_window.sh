#!/bin/bash
# The "/" lists of one pane in the real window, signed in to the fake relay: first the agent
# composer's, then (Escape twice leads to the shell prompt) the terminal prompt's, over the empty
# pane's "Your terminal is ready" panel. Reads each list's fill (18,18,18) off the screen and
# prints agent_list= and terminal_list= as "x0 y0 x1 y1", pane_left= (the terminal prompt area's
# first column), and the terminal list's edge pixels: outline_left=, outline_top=, corner=,
# and beside= (the pixel 6 columns left of its outline).
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
. "$(dirname "$0")/prompt_pixels.sh"
start_drav "$DRAV" "$OUT" '{}'
eval "$(xdotool getwindowgeometry --shell "$win")"
WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
PC=$((WX + WW - 60))
open_agent_list
window_shot agent-list
echo "agent_list=$(list_box)"
xdotool key Escape
await 20 '[ "$(list_box)" = none ]'
xdotool key Escape
await 30 '[ -n "$(prompt_top $PC)" ]' || echo "terminal=no"
PT=$(prompt_top $PC)
L=$(pane_left "$PT")
echo "pane_left=$L"
xdotool type '/'
await 20 '[ "$(list_box)" != none ]'
sleep 0.5
window_shot terminal-list
read -r x0 y0 x1 y1 <<<"$(list_box)"
echo "terminal_list=$x0 $y0 $x1 $y1"
mid=$(((y0 + y1) / 2))
echo "outline_left=$(xpixels at $((x0 - 1)) $mid)"
echo "outline_top=$(xpixels at $(((x0 + x1) / 2)) $((y0 - 1)))"
echo "corner=$(xpixels at $((x0 - 1)) $((y0 - 1)))"
echo "beside=$(xpixels at $((x0 - 7)) $mid)"
stop_drav
echo "done=yes"
