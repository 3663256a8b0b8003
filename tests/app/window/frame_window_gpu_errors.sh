#!/bin/bash
# GL errors the driver reports while the real window runs. frame_window_gpu_errors.sh TOOL OUT;
# FRAME_WINDOW_RENDERER picks the renderer. Prints key=value lines.
set -u
TOOL=$1
OUT=$2
export FRAME_WINDOW_STATE="$OUT/state.txt"
. "$(dirname "$0")/frame_window_common.sh"
# Some frames with nothing wrong first: the window's own drawing raises no error.
for x in 300 400 500 600; do
  xdotool mousemove --window "$win" $x 300
  sleep 0.2
done
for _ in $(seq 1 100); do [ -n "$(state renderer)" ] && break; sleep 0.1; done
echo "renderer=$(state renderer)"
echo "clean_errors=$(state gpu_errors)"
# The next frame after the signal makes the invalid calls.
kill -USR1 $PID
xdotool mousemove --window "$win" 450 350
# Keys typed after the signal show in the prompt only in frames drawn after it: once both
# show, the invalid calls were made and a frame followed them.
xdotool type --delay 30 'ab'
wait_state prompt ab || echo "witness=no"
# The frames that follow the input raise the wedged notice; a renderer that counted nothing
# raises none.
for _ in $(seq 1 100); do
  state notices | grep -q 'Graphics driver is failing' && break
  [ "$(state gpu_errors)" = 0 ] && break
  sleep 0.1
done
echo "errors=$(state gpu_errors)"
echo "wedged=$(state wedged)"
echo "notices=$(state notices)"
kill $PID 2>/dev/null
for _ in $(seq 1 100); do kill -0 $PID 2>/dev/null || break; sleep 0.05; done
kill -9 $PID 2>/dev/null
kill $WM 2>/dev/null
