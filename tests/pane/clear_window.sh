#!/bin/bash
# Drives the real window: `clear`, and Ctrl+L on an empty prompt, take the blocks shown so far
# out of the block list's view; the history still offers their commands. Prints key=value
# lines with the rows of text in the output area at each step.
#   clear_window.sh DRAV OUT
# OUT/cleared.png: after `clear`; OUT/ctrl_l.png: after Ctrl+L; OUT/history.png: the history
# popup on the command from before the clear.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../support/start_drav.sh"
start_shell_window "$DRAV" "$OUT"
. "$(dirname "$0")/../support/text_rows.sh"
W=$HOME/work
say() { xdotool type --delay 30 "$1"; sleep 0.3; xdotool key Return; }
wait_lines() {
  for _ in $(seq 1 300); do [ "$(wc -l < "$1" 2>/dev/null || echo 0)" -ge "$2" ] && return 0; sleep 0.1; done
  return 1
}
# empty_rows: once the output area shows no row of text (up to 30 s), its settled count.
empty_rows() {
  wait_until '[ "$(text_rows | wc -l)" -eq 0 ]'
  settled_rows
}
say 'echo before_clear_one | tee -a seen.txt'
wait_lines "$W/seen.txt" 1
echo "rows_before=$(settled_rows 2)"
# The box answers a command until its block ends; what it takes then is the next command.
wait_until '! tab_busy' || echo "ended=no"

say 'clear'
echo "rows_after_clear=$(empty_rows)"
import -window root "$OUT/cleared.png"

say 'echo after_clear_two'
echo "rows_new_block=$(settled_rows 2)"
# Ctrl+L clears only at an idle prompt.
wait_until '! tab_busy' || echo "ended=no"

xdotool key ctrl+l
echo "rows_after_ctrl_l=$(empty_rows)"
import -window root "$OUT/ctrl_l.png"

# Up opens the history on the newest command; two more reach the one from before the clear,
# which Enter takes into the prompt and a second Enter runs.
xdotool key Up
sleep 0.8
xdotool key Up
sleep 0.3
xdotool key Up
sleep 0.5
import -window root "$OUT/history.png"
xdotool key Return
sleep 0.5
xdotool key Return
wait_lines "$W/seen.txt" 2
echo "seen=$(one_line < "$W/seen.txt" 2>/dev/null)"

stop_drav
echo "done=yes"
