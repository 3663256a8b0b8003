#!/bin/bash
# The runs button and the workers strip of the real window under the X server xvfb-run
# started. frame_window_runs.sh TOOL OUT; prints key=value lines, screenshots go to OUT.
set -u
TOOL=$1
OUT=$2
export FRAME_WINDOW_STATE="$OUT/state.txt" FRAME_WINDOW_SEED=orchestration
. "$(dirname "$0")/frame_window_common.sh"
# The strip takes the top 35 points of the pane area, under the 35-point title bar.
xdotool mousemove --window "$win" 500 400
wait_state pane_top 70 && echo "strip=yes"
sleep 0.3
import -window root "$OUT/strip.png"
# The third toggle of the title bar is the runs button.
for _ in $(seq 1 10); do
  click 88 17
  wait_state dashboard 1 && break
done
echo "dashboard=$(state dashboard)"
sleep 0.5
import -window root "$OUT/dashboard.png"
# Its close is the answer that closes it; the button closes it again too.
for _ in $(seq 1 10); do
  click 88 17
  wait_state dashboard 0 && break
done
echo "closed=$(state dashboard) top=$(state pane_top)"
kill $PID 2>/dev/null
for _ in $(seq 1 100); do kill -0 $PID 2>/dev/null || break; sleep 0.05; done
kill -9 $PID 2>/dev/null
kill $WM 2>/dev/null
