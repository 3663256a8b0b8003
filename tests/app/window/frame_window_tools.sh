#!/bin/bash
# The routing table that the real window under the X server xvfb-run started gives agent
# turns. frame_window_tools.sh TOOL OUT; prints key=value lines.
set -u
TOOL=$1
OUT=$2
export FRAME_WINDOW_STATE="$OUT/state.txt"
. "$(dirname "$0")/frame_window_common.sh"
for _ in $(seq 1 100); do [ -n "$(state turn_tools)" ] && break; sleep 0.1; done
echo "tools=$(state turn_tools)"
kill $PID 2>/dev/null
for _ in $(seq 1 100); do kill -0 $PID 2>/dev/null || break; sleep 0.05; done
kill -9 $PID 2>/dev/null
kill $WM 2>/dev/null
