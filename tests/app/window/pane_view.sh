#!/bin/bash
# Drives the terminal pane as a new user meets it, under the X server xvfb-run started:
# openbox, drav with its default first pane, keys and the mouse through xdotool, the clipboard
# through xclip, screenshots through import. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{}'
eval "$(xdotool getwindowgeometry --shell "$win")"
WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
shot() { import -window root "$OUT/$1.png" 2>/dev/null; }
wait_file() {
  for _ in $(seq 1 300); do [ -s "$1" ] && return 0; sleep 0.1; done
  return 1
}
# A pixel of the screen as "r,g,b".
pixel() {
  import -window root -crop "1x1+$1+$2" +repage -depth 8 txt:- 2>/dev/null | tail -n 1 |
    sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p'
}
# The top of the prompt area fill (30,30,30) in the column x: scanned up from the window's foot.
prompt_top() {
  import -window root -crop "1x${WH}+$1+${WY}" +repage -depth 8 txt:- 2>/dev/null |
    awk -F'[:,() ]+' -v top="$WY" 'NR > 1 && $3 == 30 && $4 == 30 && $5 == 30 {
      if (run && $2 == last + 1) n++; else { start = $2; n = 0 }
      run = 1; last = $2
      if (n > 60) { print top + start; exit } }'
}
# Copies the text a drag from (x1,y1) to (x2,y2) selects.
drag_copy() {
  printf '' | xclip -selection clipboard
  xdotool mousemove "$1" "$2"; sleep 0.2
  xdotool mousedown 1; sleep 0.2
  xdotool mousemove "$3" "$4"; sleep 0.3
  xdotool mouseup 1; sleep 0.3
  for _ in $(seq 1 30); do
    xdotool key --window "$win" ctrl+c
    sleep 0.2
    [ -n "$(xclip -o -selection clipboard 2>/dev/null)" ] && break
  done
  xclip -o -selection clipboard 2>/dev/null
}
# Types a command and presses Enter.
run() {
  xdotool type --delay 15 "$1"
  sleep 0.2
  xdotool key Return
}

# The first pane: Escape leads from the agent view to the shell prompt.
sleep 1
shot first
xdotool key Escape
sleep 0.5
shot after-escape
run 'echo ok > esc.txt'
wait_file "$HOME/work/esc.txt" && echo "escape=$(cat "$HOME/work/esc.txt")"
run 'stty size > full.txt'
wait_file "$HOME/work/full.txt" && echo "full=$(cat "$HOME/work/full.txt")"

# Output comes into view: after a long listing, the next command's block is at the bottom.
run 'ls -la /'
sleep 1
run 'echo hi'
sleep 1.5
shot hi
PX=$((WX + WW / 2))
PT=$(prompt_top $PX)
echo "prompt_top=$PT"
# A click just above the prompt lands on the newest block; Ctrl+C copies it.
printf '' | xclip -selection clipboard
xdotool mousemove "$PX" $((PT - 20)); sleep 0.2; xdotool click 1; sleep 0.5
for _ in $(seq 1 30); do
  xdotool key --window "$win" ctrl+c; sleep 0.2
  [ -n "$(xclip -o -selection clipboard 2>/dev/null)" ] && break
done
echo "bottom_block=$(xclip -o -selection clipboard 2>/dev/null | tr '\n' '|')"
# Typing after that click still goes to the prompt.
run 'echo kept > kept.txt'
wait_file "$HOME/work/kept.txt" && echo "kept=$(cat "$HOME/work/kept.txt")"

# A long output ends with its last lines on screen.
run 'seq 1 200000'
for _ in $(seq 1 100); do sleep 0.3; done
shot seq
LX=$((WX + 40))
RX=$((WX + WW - 60))
echo "seq_bottom=$(drag_copy $LX $((PT - 70)) $RX $((PT - 22)) | tr '\n' ' ')"
# Shift+PageUp moves up a page.
xdotool key --window "$win" Escape
xdotool key --window "$win" shift+Prior
sleep 0.8
shot page-up
echo "seq_page_up=$(drag_copy $LX $((PT - 70)) $RX $((PT - 22)) | tr '\n' ' ')"
# A click on the scroll bar does not take the keyboard from the prompt either.
xdotool mousemove $((WX + WW - 4)) $((PT - 200)); sleep 0.2; xdotool click 1; sleep 0.4
run 'echo bar > bar.txt'
wait_file "$HOME/work/bar.txt" && echo "bar=$(cat "$HOME/work/bar.txt")"

# A new split's first command gets a console as wide as the split.
xdotool key --window "$win" ctrl+shift+d
sleep 1
shot split
xdotool key Escape
sleep 0.5
run 'stty size > split1.txt'
wait_file "$HOME/work/split1.txt" && echo "split_first=$(cat "$HOME/work/split1.txt")"
run 'stty size > split2.txt'
wait_file "$HOME/work/split2.txt" && echo "split_second=$(cat "$HOME/work/split2.txt")"
shot split-done
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
