#!/bin/bash
# Opens the cloud jobs panel of the real window under the X server xvfb-run started, clicks the
# first job card and reads the X clipboard. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
JOB=$3
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$win")"
# The fourth toggle of the title bar opens the panel.
click $((X + 104)) $((Y + 17))
# The first card lies under the panel's header and blurb; click until its id is copied.
copied=""
for _ in $(seq 1 60); do
  click $((X + WIDTH - 150)) $((Y + 175))
  sleep 0.3
  copied=$(xclip -o -selection clipboard 2>/dev/null)
  [ "$copied" = "$JOB" ] && break
done
echo "clipboard=$copied"
import -window root "$OUT/cloud_jobs.png" 2>/dev/null
stop_drav
