#!/bin/bash
# The real window starts over a legacy conversation folder: the one-time move runs at start-up,
# and the window's close runs the exit steps. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
legacy="$XDG_DATA_HOME/drav/conversations"
for _ in $(seq 1 100); do [ -s "$legacy/MIGRATED.txt" ] && break; sleep 0.1; done
[ -s "$legacy/MIGRATED.txt" ] && echo "migrated=yes"
eval "$(xdotool getwindowgeometry --shell "$win")"
for _ in $(seq 1 5); do
  xdotool mousemove $((X + WIDTH - 25)) $((Y + 17))
  sleep 0.3
  xdotool mousedown 1
  sleep 0.15
  xdotool mouseup 1
  for _ in $(seq 1 100); do kill -0 $PID 2>/dev/null || break 2; sleep 0.05; done
done
for _ in $(seq 1 200); do kill -0 $PID 2>/dev/null || break; sleep 0.05; done
if kill -0 $PID 2>/dev/null; then
  echo "closed=no"
  kill -9 $PID
else
  wait $PID
  echo "closed=yes status=$?"
fi
kill $WM 2>/dev/null
