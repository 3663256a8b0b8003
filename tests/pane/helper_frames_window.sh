#!/bin/bash
# Drives the real window in a Python project: ArrowUp opens the history popup over the prompt,
# Escape closes it, and a click on the Python chip opens its information card. Prints key=value
# lines.
#   helper_frames_window.sh DRAV OUT
# OUT/before.png: the prompt with nothing open; OUT/history.png: the history popup open;
# OUT/card.png: the Python chip's card open.
set -u
DRAV=$1
OUT=$2
mkdir -p "$HOME/work"
printf 'requests\n' > "$HOME/work/requirements.txt"
printf 'echo fromhist\n' > "$HOME/.bash_history"
. "$(dirname "$0")/../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false,"cursor_blink":false,"ai_ghost":false}'
wait_for() {
  for _ in $(seq 1 300); do eval "$1" && return 0; sleep 0.1; done
  return 1
}
eval "$(xdotool getwindowgeometry --shell "$win")"
echo "geometry=${WIDTH} ${HEIGHT} ${X} ${Y}"
wait_for '[ "$(pgrep -c -P $PID)" -ge 1 ]'
sleep 4
import -window root "$OUT/before.png"
xdotool key Up
sleep 1
import -window root "$OUT/history.png"
xdotool key Escape
sleep 0.8
# The chip row sits 80 above the window's bottom; the Python chip follows the folder chip.
CY=$((Y + HEIGHT - 80))
xdotool mousemove $((X + ${CHIP_DX:-300})) $CY click 1
sleep 1
import -window root "$OUT/card.png"
xdotool key Escape
sleep 0.5
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
