#!/bin/bash
# Drives the real window: text selected in a block becomes the X PRIMARY selection, and a
# middle click pastes PRIMARY into the prompt, into a command that reads its input, and into
# a full-screen program. Prints key=value lines (line feeds as \n).
#   primary_window.sh DRAV OUT
# OUT/word.png: the selected row; OUT/pasted.png: the prompt after the middle click.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../support/start_drav.sh"
start_shell_window "$DRAV" "$OUT"
. "$(dirname "$0")/../support/text_rows.sh"
W=$HOME/work
wait_file() {
  for _ in $(seq 1 300); do [ -e "$1" ] && return 0; sleep 0.1; done
  return 1
}
say() { xdotool type --delay 30 "$1"; sleep 0.3; xdotool key Return; }
mid() { echo $((($1 + $2) / 2)); }
WIN="${WIDTH}x${HEIGHT}+$X+$Y"
# The box's row, between the chip row and the key hints.
BOX="$((WIDTH - 263))x30+$((X + 255))+$((Y + HEIGHT - 62))"
# The pane's first text row: a full-screen program's first line.
TOP_ROW="600x20+$((X + 255))+$((Y + 40))"
# A full-screen program has the whole pane: the prompt's fill, RGB(30,30,30), is gone (a
# glyph's edge can hold that colour).
full_screen() { [ "$(xpixels count "$BOX" 30 30 30 | cut -d' ' -f1)" -lt 100 ]; }
middle_click_prompt() {
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 48))
  sleep 0.3
  changes "$BOX" xdotool click 2
  wait_settled "$BOX"
}

# A drag over a block's output row selects it; PRIMARY holds it once the button is up.
say 'echo marker_word_x; : > one.done'
wait_file "$W/one.done"
settled_rows 2 >/dev/null
read -r t b x0 x1 <<<"$(text_row 1)"
echo "word_row=$t $b $x0 $x1"
# A loaded machine can drop a press before any frame sees it; the drag is tried again then.
for _ in 1 2 3; do
  drag $((x0 + 1)) "$(mid "$t" "$b")" $((x1 + 150)) "$(mid "$t" "$b")"
  own=$(selection_text primary)
  [ -n "$own" ] && break
done
import -window root "$OUT/word.png"
echo "own_primary=$own"

# A middle click on the prompt pastes it at the caret.
xdotool type --delay 30 'echo '
sleep 0.3
middle_click_prompt
import -window root "$OUT/pasted.png"
say ' > mid_own.txt'
wait_file "$W/mid_own.txt"
echo "paste_own=$(cat "$W/mid_own.txt" 2>/dev/null)"

# Another program's PRIMARY (xclip owns it now), middle-clicked into the prompt while a
# command reads a line: the line reaches the command.
printf 'from_xclip_42' | xclip -selection primary -i
sleep 0.3
say 'read -r got; echo "got=$got" > mid_x.txt'
wait_until tab_busy || echo "started=no"
middle_click_prompt
xdotool key Return
wait_file "$W/mid_x.txt"
echo "paste_running=$(cat "$W/mid_x.txt" 2>/dev/null)"

# A full-screen program: the middle click over its screen pastes into vim's insert mode.
printf 'typed_by_paste' | xclip -selection primary -i
say 'vim -u NONE -N vim_out.txt'
wait_until full_screen || echo "vim_shown=no"
wait_settled "$WIN" 2
# Insert mode shows on vim's last line.
changes "$WIN" xdotool key i
wait_settled "$WIN"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
sleep 0.3
changes "$TOP_ROW" xdotool click 2
wait_settled "$WIN"
xdotool key Escape
sleep 0.3
xdotool type --delay 60 ':wq'
xdotool key Return
wait_file "$W/vim_out.txt"
sleep 0.5
echo "paste_full_screen=$(one_line < "$W/vim_out.txt" 2>/dev/null)"

stop_drav
echo "done=yes"
