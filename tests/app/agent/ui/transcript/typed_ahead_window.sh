#!/bin/bash
# Keys typed while the window is busy: drav is stopped while "/conversations", Enter, the
# title and Enter are typed, then let go; the keys reach it together and open the saved
# conversation as they do one at a time.
set -u
DRAV=$1
OUT=$2
FIXTURE=$3
. "$(dirname "$0")/saved_conversation.sh"
open_at_the_shell "$DRAV" "$OUT" "$FIXTURE"
kill -STOP $PID
xdotool type --delay 40 "/conversations"
xdotool key Return
xdotool type --delay 40 "flaky"
xdotool key Return
# The keys are on their way to the stopped window before it goes on.
sleep 1
kill -CONT $PID
wait_conversation_opened
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
