#!/bin/bash
# A turn whose run_command leaves its session ((setsid sleep … &)), approved with Enter, then the window ends as END
# says: "kill" (SIGKILL), "term" (SIGTERM) or "close" (its close button). Prints key=value lines:
# left_before (the detached sleeps while the window runs) and left_after (once it has ended).
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{}'
eval "$(xdotool getwindowgeometry --shell "$win")"
count() { pgrep -c -f "^sleep $SLEEP\$" 2>/dev/null || true; }
wait_prompt_box || echo "prompt_box=no"
send_prompt
approve_command
echo "left_before=$(count)"
case "$END" in
kill) kill -9 "$PID" ;;
term) kill -TERM "$PID" ;;
close) close_by_button ;;
esac
for _ in $(seq 1 150); do [ "$(count)" = 0 ] && break; sleep 0.1; done
echo "left_after=$(count)"
pkill -f "^sleep $SLEEP\$" 2>/dev/null
stop_drav
