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
  for _ in $(seq 1 300); do [ -s "$1" ] && return 0; sleep 0.1; done
  return 1
}
say() { xdotool type --delay 40 "$1"; sleep 0.3; xdotool key Return; }
shot() { sleep "${2:-1}"; import -window root "$OUT/$1.png"; }

# A prompt of read, answered in the box.
say 'read -p "Name: " n; echo "hi $n" | tee hi.txt'
sleep 1
xdotool type --delay 40 'Bob'
shot name
xdotool key Return
wait_file "$W/hi.txt"
echo "hi=$(cat "$W/hi.txt" 2>/dev/null)"

# python3 at its own prompt: a line, then Ctrl+D on the empty box ends it.
say '/usr/bin/python3 -q | tee py.txt; echo $? > py.done'
sleep 2
say 'print(6*7)'
sleep 1
# A loaded machine can lose the key; python3 still waiting ten seconds later gets it again
# (once it has ended, another Ctrl+D would reach the shell).
for _ in 1 2 3; do
  xdotool key ctrl+d
  for _ in $(seq 1 100); do [ -s "$W/py.done" ] && break; sleep 0.1; done
  [ -s "$W/py.done" ] && break
done
echo "python=$(tr '\n' ' ' < "$W/py.txt" 2>/dev/null)"
echo "python_done=$(cat "$W/py.done" 2>/dev/null)"

# A secret: masked in the box, and neither the box's undo nor the history gives it back.
say 'read -s -p "Secret: " s; echo "len ${#s}" > secret.txt'
sleep 1
xdotool type --delay 40 'touch leak.txt'
shot secret
xdotool key Return
wait_file "$W/secret.txt"
echo "secret=$(cat "$W/secret.txt" 2>/dev/null)"
sleep 0.5
xdotool key ctrl+z
sleep 0.3
xdotool key Return
sleep 1
# The newest history entry, chosen and run.
xdotool key Up
sleep 0.5
xdotool key Return
sleep 0.3
xdotool key Return
sleep 1.5
echo "leak=$([ -e "$W/leak.txt" ] && echo yes || echo no)"
xdotool key ctrl+c
sleep 1

# A program that takes the alternate screen gets the keys as a full-screen one does: Up goes
# to it as ESC [ A, where the prompt would open its history.
say 'tput smcup; read -rsn3 k; tput rmcup; printf %q "$k" > alt.txt'
sleep 1.5
xdotool key Up
wait_file "$W/alt.txt"
echo "alt=$(cat "$W/alt.txt" 2>/dev/null)"

# The wheel in less: two notches down, then the top line of the screen piped out.
seq 1 300 | sed 's/^/line /' > "$W/lines.txt"
say 'less lines.txt'
sleep 2
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove $((X + WIDTH / 2 + 100)) $((Y + HEIGHT / 2))
sleep 0.3
xdotool click 5
sleep 0.3
xdotool click 5
sleep 0.8
xdotool type --delay 80 '|.'
sleep 0.3
xdotool type --delay 40 'head -1 > top.txt'
xdotool key Return
wait_file "$W/top.txt"
echo "less_top=$(cat "$W/top.txt" 2>/dev/null)"
sleep 0.5
xdotool key Return
sleep 0.3
xdotool type q
sleep 1

# man through its pager: the wheel moves the page too.
say 'man -P less ls'
sleep 3
xdotool type --delay 80 '|.'
sleep 0.3
xdotool type --delay 40 'head -3 > man0.txt'
xdotool key Return
wait_file "$W/man0.txt"
sleep 0.5
xdotool key Return
sleep 0.3
xdotool click 5
sleep 0.3
xdotool click 5
sleep 0.8
xdotool type --delay 80 '|.'
sleep 0.3
xdotool type --delay 40 'head -3 > man1.txt'
xdotool key Return
wait_file "$W/man1.txt"
echo "man_moved=$(cmp -s "$W/man0.txt" "$W/man1.txt" && echo no || echo yes)"
sleep 0.5
xdotool key Return
sleep 0.3
xdotool type q
sleep 1

# PageUp and PageDown on an empty prompt page the block list.
say 'seq 1 400'
shot list-end 2
xdotool key Prior
shot list-up
xdotool key Next
shot list-down

echo "geometry=${WIDTH} ${HEIGHT} ${X} ${Y}"
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
