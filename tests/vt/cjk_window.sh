#!/bin/bash
# Drives the real window under the X server xvfb-run started: CJK text printed into a block and
# shown by vim in the live terminal view, each above an ASCII line of the same width in cells.
# Screenshots with import; prints key=value lines.
#   cjk_window.sh DRAV OUT
# OUT/block.png and OUT/vim.png: the CJK text in red ending in a green bar in column 18, and
# below it 18 ASCII letters ending in a green bar.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
wait_file() {
  for _ in $(seq 1 300); do [ -e "$1" ] && return 0; sleep 0.1; done
  return 1
}
cat > "$HOME/work/cjk.sh" <<'SH'
printf '\033[31m日本語 中文 한국어\033[32m|\033[0m\n'
printf 'abcdefghijklmnopqr\033[32m|\033[0m\n'
SH
printf '日本語 中文 한국어|\nabcdefghijklmnopqr|\n' > "$HOME/work/cjk.txt"

xdotool type --delay 20 'sh cjk.sh; : > one.done'
xdotool key Return
wait_file "$HOME/work/one.done" && echo "block=ran"
eval "$(xdotool getwindowgeometry --shell "$win")"
WIN="${WIDTH}x${HEIGHT}+$X+$Y"
# The pane's first text row: empty while the block sits at the foot, vim's first line once it
# shows its screen.
TOP_ROW="600x20+$((X + 255))+$((Y + 40))"
PANE="$((WIDTH - 263))x$((HEIGHT - 44))+$((X + 255))+$((Y + 40))"
# colour AREA R G B: how many pixels of AREA are near that colour; the palette's red and
# green fill the glyphs and bars once they are drawn (a frame with the glyphs still coming has
# less than half the red).
colour() { xpixels near 60 "$1" "$2" "$3" "$4" | cut -d" " -f1; }
wait_until '! tab_busy' || echo "block_ended=no"
wait_until '[ "$(colour "$PANE" 255 130 114)" -gt 90 ] && [ "$(colour "$PANE" 180 250 114)" -gt 4 ]' ||
  echo "block_drawn=no"
wait_settled "$WIN"
import -window root "$OUT/block.png"

# vim in the live terminal view, the same colours from two syntax matches.
# The syntax setup sits in a file: typed out, it took seconds.
cat > "$HOME/work/cjk.vim" <<'VIM'
syntax on
syn match B /|/
hi B ctermfg=2
syn match C /[^|a-z ]/
hi C ctermfg=1
VIM
xdotool type --delay 30 "LC_ALL=C.UTF-8 vim -u NONE -N -S cjk.vim cjk.txt"
wait_settled "$WIN"
top=$(area_hash "$TOP_ROW")
xdotool key Return
wait_until '[ "$(area_hash "$TOP_ROW")" != "$top" ] && [ "$(colour "$TOP_ROW" 255 130 114)" -gt 110 ] &&
  [ "$(colour "$TOP_ROW" 180 250 114)" -gt 2 ]' || echo "vim_started=no"
wait_settled "$WIN"
import -window root "$OUT/vim.png"
xdotool type ':qa!'
xdotool key Return
sleep 0.5

eval "$(xdotool getwindowgeometry --shell "$win")"
echo "geometry=${WIDTH} ${HEIGHT} ${X} ${Y}"
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
