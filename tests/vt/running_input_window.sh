#!/bin/bash
# Drives the real window: answers to commands that read from the terminal, typed into the
# prompt box, and the wheel and page keys. Prints key=value lines.
#   running_input_window.sh DRAV OUT
# OUT/name.png: "Bob" typed in the box while `read -p` waits; OUT/secret.png: a secret typed
# while `read -s` waits; OUT/list-*.png: the block list before and after PageUp and PageDown.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false,"cursor_blink":false}'
W=$HOME/work
wait_file() {
  for _ in $(seq 1 600); do [ -s "$1" ] && return 0; sleep 0.1; done
  return 1
}
say() { xdotool type --delay 20 "$1"; sleep 0.3; xdotool key Return; }
eval "$(xdotool getwindowgeometry --shell "$win")"
WIN="${WIDTH}x${HEIGHT}+$X+$Y"
# The box's row, between the chip row and the key hints.
BOX="$((WIDTH - 263))x30+$((X + 255))+$((Y + HEIGHT - 62))"
# The pane's first text row: a full-screen program's first line.
TOP_ROW="600x20+$((X + 255))+$((Y + 40))"
# A full-screen program has the whole pane: the prompt's fill, RGB(30,30,30), is gone (a
# glyph's edge can hold that colour).
full_screen() { [ "$(xpixels count "$BOX" 30 30 30 | cut -d" " -f1)" -lt 100 ]; }
# started: the command runs (the tab shows its dot).
started() { wait_until tab_busy || echo "started=no"; }
ended() { wait_until '! tab_busy' || echo "ended=no"; }
# wheel_down: one notch, and the program's screen moved for it.
wheel_down() {
  local top
  top=$(area_hash "$TOP_ROW")
  xdotool click 5
  wait_until '[ "$(area_hash "$TOP_ROW")" != "$top" ]' || echo "wheel_moved=no"
}

# A prompt of read, answered in the box.
say 'read -p "Name: " n; echo "hi $n" | tee hi.txt'
started
xdotool type --delay 40 'Bob'
wait_settled "$BOX" 2
import -window root "$OUT/name.png"
xdotool key Return
wait_file "$W/hi.txt"
echo "hi=$(cat "$W/hi.txt" 2>/dev/null)"
ended

# python3 at its own prompt: a line, then Ctrl+D on the empty box ends it. Its startup file
# marks that it is about to ask.
echo 'open("py.up", "w").close()' > "$W/py_up.py"
say 'PYTHONSTARTUP=py_up.py /usr/bin/python3 -q | tee py.txt; echo $? > py.done'
wait_until '[ -e "$W/py.up" ]' || echo "python_up=no"
say 'print(6*7)'
wait_until '[ -s "$W/py.txt" ]' || echo "python_printed=no"
xdotool key ctrl+d
wait_until '[ -s "$W/py.done" ]' 600 || echo "python_ended=no"
echo "python=$(tr '\n' ' ' < "$W/py.txt" 2>/dev/null)"
echo "python_done=$(cat "$W/py.done" 2>/dev/null)"
ended

# A secret: masked in the box, and neither the box's undo nor the history gives it back.
say 'read -s -p "Secret: " s; echo "len ${#s}" > secret.txt'
started
xdotool type --delay 40 'touch leak.txt'
wait_settled "$BOX" 2
import -window root "$OUT/secret.png"
xdotool key Return
wait_file "$W/secret.txt"
echo "secret=$(cat "$W/secret.txt" 2>/dev/null)"
ended
wait_settled "$WIN"
xdotool key ctrl+z
wait_settled "$BOX"
xdotool key Return
wait_until '! tab_busy' || echo "ended=no"
wait_settled "$WIN"
# The newest history entry, chosen and run: the popup opens, closes on the choice, and the
# chosen `read -s` waits again until Ctrl+C.
changes "$WIN" xdotool key Up
wait_settled "$WIN"
changes "$WIN" xdotool key Return
wait_settled "$WIN"
xdotool key Return
started
xdotool key ctrl+c
ended
# Whatever those keys ran has ended before this line runs.
say ': > keys.done'
wait_until '[ -e "$W/keys.done" ]' || echo "keys_done=no"
echo "leak=$([ -e "$W/leak.txt" ] && echo yes || echo no)"
ended

# A program that takes the alternate screen gets the keys as a full-screen one does: Up goes
# to it as ESC [ A, where the prompt would open its history.
say 'tput smcup; read -rsn3 k; tput rmcup; printf %q "$k" > alt.txt'
wait_until full_screen || echo "alt_screen=no"
xdotool key Up
wait_file "$W/alt.txt"
echo "alt=$(cat "$W/alt.txt" 2>/dev/null)"
ended

# The wheel in less: two notches down, then the top line of the screen piped out.
seq 1 300 | sed 's/^/line /' > "$W/lines.txt"
say 'less lines.txt'
wait_until 'full_screen && [ "$(xpixels near 60 "$TOP_ROW" 230 230 230 | cut -d" " -f1)" -gt 8 ]' || echo "less_shown=no"
wait_settled "$WIN"
xdotool mousemove $((X + WIDTH / 2 + 100)) $((Y + HEIGHT / 2))
wait_settled "$WIN"
wheel_down
wheel_down
wait_settled "$WIN"
xdotool type --delay 80 '|.'
sleep 0.3
xdotool type --delay 20 'head -1 > top.txt'
xdotool key Return
wait_file "$W/top.txt"
echo "less_top=$(cat "$W/top.txt" 2>/dev/null)"
sleep 0.5
xdotool key Return
sleep 0.3
xdotool type q
ended

# man through its pager: the wheel moves the page too.
say 'man -P less ls'
wait_until 'full_screen && [ "$(xpixels near 60 "$TOP_ROW" 230 230 230 | cut -d" " -f1)" -gt 8 ]' || echo "man_shown=no"
wait_settled "$WIN"
xdotool type --delay 80 '|.'
sleep 0.3
xdotool type --delay 20 'head -3 > man0.txt'
xdotool key Return
wait_file "$W/man0.txt"
sleep 0.5
xdotool key Return
wait_settled "$WIN"
wheel_down
wheel_down
wait_settled "$WIN"
xdotool type --delay 80 '|.'
sleep 0.3
xdotool type --delay 20 'head -3 > man1.txt'
xdotool key Return
wait_file "$W/man1.txt"
echo "man_moved=$(cmp -s "$W/man0.txt" "$W/man1.txt" && echo no || echo yes)"
sleep 0.5
xdotool key Return
sleep 0.3
xdotool type q
ended

# PageUp and PageDown on an empty prompt page the block list.
say 'seq 1 400'
ended
wait_settled "$WIN" 2
import -window root "$OUT/list-end.png"
list=$(area_hash "$WIN")
xdotool key Prior
wait_until '[ "$(area_hash "$WIN")" != "$list" ]' || echo "paged_up=no"
wait_settled "$WIN" 2
import -window root "$OUT/list-up.png"
list=$(area_hash "$WIN")
xdotool key Next
wait_until '[ "$(area_hash "$WIN")" != "$list" ]' || echo "paged_down=no"
wait_settled "$WIN" 2
import -window root "$OUT/list-down.png"

echo "geometry=${WIDTH} ${HEIGHT} ${X} ${Y}"
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
