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
close_by_button || kill -9 $PID
kill $WM 2>/dev/null
