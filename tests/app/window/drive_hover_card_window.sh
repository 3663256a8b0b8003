#!/bin/bash
# The Drive row's hover card in the real window, with the pane area split in two: the pointer
# rests on a workflow's row. Compares the window before and after the card showed and prints
# what changed where (pane_changes in drive_split.sh): the card lies over the left pane.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/drive_split.sh"
# A command long enough to wrap over several lines of a 308-point card.
cat > "$(drive_personal)/Deploy site.workflow.json" <<'EOF'
{"name": "Deploy site", "description": "Build the site and copy it to the web server over SSH",
 "command": "rsync -av --delete --exclude .git --exclude node_modules ./public/ {host}:/var/www/{site}/ && ssh {host} systemctl reload nginx"}
EOF
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
eval "$(xdotool getwindowgeometry --shell "$win")"
split_with_drive
# The pointer rests in the panel's empty lower part, where nothing hovers.
xdotool mousemove $((X + 400)) $((Y + HEIGHT - 60))
left="$((d2 - d1 - 1))x$((HEIGHT - 36))+$((d1 + 1))+$((Y + 36))"
wait_settled "${WIDTH}x${HEIGHT}+${X}+${Y}" 2
left_before=$(area_hash "$left")
window_shot hover_before
# Resting on the row's name, right of its icon, shows the card over the left pane.
xdotool mousemove $((X + 360)) "$gy"
await 30 '[ "$(area_hash "$left")" != "$left_before" ]' || echo "card=no"
wait_settled "${WIDTH}x${HEIGHT}+${X}+${Y}" 2
window_shot hover_after
pane_changes hover_before hover_after
close_by_button || kill -9 $PID
kill $WM 2>/dev/null
