#!/bin/bash
# Two turns in the real window: the first prompt goes out with the folder's surroundings (an
# instruction file, an MCP server list, the account's balances), its turn starts a background
# job that ends at once, and the second prompt reports the job. RELAY_LOG is the fake relay's log.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
# The configuration folder, as start_drav finds it.
CONF="${APPDATA:+$APPDATA/drav/config}"
CONF="${CONF:-$HOME/.drav}"
mkdir -p "$HOME/work" "$CONF"
printf 'Use tabs.\n' > "$HOME/work/DRAV.md"
printf '{"mcpServers": {"zeta": {"command": "true"}, "alpha": {"command": "true"}}}' > "$CONF/mcp.json"
start_drav "$DRAV" "$OUT" '{}'
eval "$(xdotool getwindowgeometry --shell "$win")"
WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
# The account answer and the folder's context arrive in the background after the first frame,
# with the first turn or else with the second, which goes long after.
wait_prompt_box || echo "prompt_box=no"
xdotool mousemove $((WX + WW / 2)) $((WY + WH - 95)) click 1
sleep 0.5
xdotool type --delay 20 "first prompt of two"
sleep 0.3
xdotool key Return
wait_for_relay "first prompt of two"
echo "first_sent=$(grep -qF 'first prompt of two' "$RELAY_LOG" && echo yes || echo no)"
# Enter on the blank prompt approves the job's command.
wait_for_relay 'approval_pending'
sleep 1
xdotool key Return
wait_for_relay '"tool_result"'
# The turn's end has reached the window once it closed the turn's socket; the job ended long
# before.
wait_for_relay '"kind": "close"'
sleep 0.5
import -window root "$OUT/records-first-turn.png" 2>/dev/null
xdotool mousemove $((WX + WW / 2)) $((WY + WH - 95)) click 1
sleep 0.3
xdotool type --delay 20 "second prompt of two"
sleep 0.3
xdotool key Return
wait_for_relay "second prompt of two"
import -window root "$OUT/records-second-turn.png" 2>/dev/null
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
