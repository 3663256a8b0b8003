#!/bin/bash
# Drives the real window: two commands run from the prompt, then ArrowUp opens the history
# popup, which lists the shell history of the home folder before them. Prints key=value lines.
#   history_window.sh DRAV OUT
# OUT/popup.png: the popup open over the prompt.
set -u
DRAV=$1
OUT=$2
printf 'echo fromhist >> h.txt\n' > "$HOME/.bash_history"
. "$(dirname "$0")/../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false,"cursor_blink":false,"ai_ghost":false}'
W=$HOME/work
wait_lines() {
  for _ in $(seq 1 300); do [ "$(wc -l < "$1" 2>/dev/null || echo 0)" -ge "$2" ] && return 0; sleep 0.1; done
  return 1
}
say() { xdotool type --delay 40 "$1"; sleep 0.3; xdotool key Return; }

say 'echo first >> h.txt'
wait_lines "$W/h.txt" 1
say 'echo second >> h.txt'
wait_lines "$W/h.txt" 2
eval "$(xdotool getwindowgeometry --shell "$win")"
WIN="${WIDTH}x${HEIGHT}+$X+$Y"
wait_until '! tab_busy' || echo "ended=no"
wait_settled "$WIN"
# Up opens on the newest row; two more go up to the shell history's line. Each key shows.
changes "$WIN" xdotool key Up
wait_settled "$WIN"
import -window root "$OUT/popup.png"
changes "$WIN" xdotool key Up
changes "$WIN" xdotool key Up
changes "$WIN" xdotool key Return
wait_settled "$WIN"
xdotool key Return
wait_lines "$W/h.txt" 3
# Up then Down walks back into the prompt without choosing; Enter then runs nothing new.
wait_until '! tab_busy' || echo "ended=no"
wait_settled "$WIN"
changes "$WIN" xdotool key Up
wait_settled "$WIN"
changes "$WIN" xdotool key Down
wait_settled "$WIN"
xdotool key Return
# Whatever that Enter ran has ended before this line runs.
say ': > keys.done'
for _ in $(seq 1 300); do [ -e "$W/keys.done" ] && break; sleep 0.1; done
echo "lines=$(tr '\n' ' ' < "$W/h.txt" 2>/dev/null)"
eval "$(xdotool getwindowgeometry --shell "$win")"
echo "geometry=${WIDTH} ${HEIGHT} ${X} ${Y}"
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
