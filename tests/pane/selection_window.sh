#!/bin/bash
# Drives the real window: drags across the rows of a 2,000-line block, each copied with
# Ctrl+C. Prints key=value lines with the copied texts (line feeds as \n).
#   selection_window.sh DRAV OUT
# OUT/long.png: the block before the drags; OUT/beside.png: after the first drag and its copy.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../support/start_drav.sh"
start_shell_window "$DRAV" "$OUT"
. "$(dirname "$0")/../support/text_rows.sh"
wait_file() {
  for _ in $(seq 1 300); do [ -e "$1" ] && return 0; sleep 0.1; done
  return 1
}
mid() { echo $((($1 + $2) / 2)); }
# drag_and_copy X1 Y1 X2 Y2: the drag, then Ctrl+C, each once; prints the clipboard once it
# holds something new.
drag_and_copy() {
  local got
  printf 'nothing copied' | xclip -selection clipboard -i
  for _ in $(seq 1 30); do [ "$(selection_text clipboard)" = 'nothing copied' ] && break; sleep 0.1; done
  drag "$@"
  xdotool key ctrl+c
  for _ in $(seq 1 600); do
    got=$(selection_text clipboard)
    [ "$got" != 'nothing copied' ] && break
    sleep 0.1
  done
  echo "$got"
}

# The block fills the view; its lowest row is row2000.
xdotool type --delay 30 "seq -f 'row%04g' 1 2000; : > seq.done"
sleep 0.3
xdotool key Return
wait_file "$HOME/work/seq.done"
echo "rows_shown=$(settled_rows 12)"
import -window root "$OUT/long.png"

# A drag that starts beside a short row (right of its text, on the card) and ends far right
# on a lower row: from the end of the first row to the end of the last.
read -r t1 b1 f1 l1 <<<"$(text_row 12)"
read -r t2 b2 f2 l2 <<<"$(text_row 4)"
echo "beside_copy=$(drag_and_copy $((l1 + 120)) "$(mid "$t1" "$b1")" $((X + WIDTH - 60)) "$(mid "$t2" "$b2")")"
import -window root "$OUT/beside.png"

# A drag from a row's first character to beside a lower row's text.
read -r t1 b1 f1 l1 <<<"$(text_row 9)"
read -r t2 b2 f2 l2 <<<"$(text_row 6)"
echo "start_copy=$(drag_and_copy $((f1 + 1)) "$(mid "$t1" "$b1")" $((l2 + 200)) "$(mid "$t2" "$b2")")"

stop_drav
echo "done=yes"
