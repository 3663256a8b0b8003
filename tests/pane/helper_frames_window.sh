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
  for _ in $(seq 1 600); do eval "$1" && return 0; sleep 0.1; done
  return 1
}
eval "$(xdotool getwindowgeometry --shell "$win")"
echo "geometry=${WIDTH} ${HEIGHT} ${X} ${Y}"
WIN="${WIDTH}x${HEIGHT}+$X+$Y"
CY=$((Y + HEIGHT - 80))
# fills R G B: how many pixels of the window are in that colour.
fills() { xpixels count "$WIN" "$@" | cut -d' ' -f1; }
# The Python chip's version, in the chip green, comes once the project was read; the shot
# before anything opens is of a settled window.
wait_for '[ "$(xpixels count "600x26+$((X + 260))+$((CY - 13))" 173 240 110 | cut -d" " -f1)" -gt 0 ]' ||
  echo "python_chip=no"
wait_settled "$WIN"
import -window root "$OUT/before.png"
# The history popup's fill, RGB(18,18,18), spreads over the window when it opens.
n=$(fills 18 18 18)
xdotool key Up
wait_for '[ "$(fills 18 18 18)" -gt "$n" ]' || echo "history_open=no"
wait_settled "$WIN"
import -window root "$OUT/history.png"
xdotool key Escape
wait_for '[ "$(fills 18 18 18)" -le "$n" ]' || echo "history_closed=no"
wait_settled "$WIN"
# The chip row sits 80 above the window's bottom; the Python chip follows the folder chip.
# The card's outline, RGB(57,57,57), shows when it opens.
n=$(fills 57 57 57)
xdotool mousemove $((X + ${CHIP_DX:-300})) $CY
xdotool click 1
wait_for '[ "$(fills 57 57 57)" -gt "$n" ]' || echo "card_open=no"
wait_settled "$WIN"
import -window root "$OUT/card.png"
xdotool key Escape
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
