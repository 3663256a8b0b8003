#!/bin/bash
# Drives the real window under the X server xvfb-run started: commands typed into the prompt
# with xdotool, screenshots with import. Prints key=value lines.
#   terminal_window.sh DRAV OUT
# OUT/blocks.png: a block of `tput sgr0; echo x; echo x`, then one of a \r progress loop
# followed by `echo 3%` (each block's two output lines must look alike).
# OUT/less.png: less on a file, after a search for "needle".
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
wait_file() {
  for _ in $(seq 1 300); do [ -e "$1" ] && return 0; sleep 0.1; done
  return 1
}
for i in $(seq 1 200); do
  if [ $((i % 5)) -eq 0 ]; then echo "needle in line $i"; else echo "plain words on line $i"; fi
done > "$HOME/work/words.txt"

xdotool type --delay 20 'tput sgr0; echo x; echo x; : > one.done'
xdotool key Return
wait_file "$HOME/work/one.done" && echo "sgr0=ran"
xdotool type --delay 20 "for i in 1 2 3; do printf '\\r%d%%' \$i; sleep 0.1; done; echo; echo 3%; : > two.done"
xdotool key Return
wait_file "$HOME/work/two.done" && echo "progress=ran"
eval "$(xdotool getwindowgeometry --shell "$win")"
WIN="${WIDTH}x${HEIGHT}+$X+$Y"
# The pane's first text row: empty while the two blocks sit at the foot, less's first line once
# it shows its screen.
TOP_ROW="600x20+$((X + 255))+$((Y + 40))"
standout() { xpixels count "$1" 230 230 230 | cut -d' ' -f1; }
wait_until '! tab_busy' || echo "blocks_ended=no"
wait_settled "$WIN"
import -window root "$OUT/blocks.png"

# less runs in the live terminal view; its search highlights the hits in standout (SGR 7).
xdotool type --delay 60 'less words.txt'
wait_settled "$WIN"
xdotool key Return
wait_until '[ "$(standout "$TOP_ROW")" -gt 8 ]' || echo "less_started=no"
wait_settled "$WIN"
import -window root "$OUT/less-start.png"
before=$(standout "$WIN")
xdotool type --delay 150 '/needle'
wait_settled "$WIN"
xdotool key Return
wait_until '[ "$(standout "$WIN")" -gt $((before + 1000)) ]' || echo "less_found=no"
wait_settled "$WIN"
import -window root "$OUT/less.png"
xdotool type q
sleep 0.5

eval "$(xdotool getwindowgeometry --shell "$win")"
echo "geometry=${WIDTH} ${HEIGHT} ${X} ${Y}"
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
