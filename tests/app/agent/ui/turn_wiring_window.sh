#!/bin/bash
# A turn sent from the real window's prompt box: DRAV OUT SETTINGS PROMPT WAIT LIMIT [away].
# Types PROMPT and Enter; with "away", sends the running turn to the background with
# Ctrl+Shift+J once the relay has the turn. Then waits up to LIMIT seconds for any of the
# |-separated texts of WAIT in the fake relay's log ($RELAY_LOG) and prints "seen=yes|no".
# With AFTER_CLOSE=N, the wait ends at most N seconds after drav closed the turn's socket: what
# follows a turn's end has come by then.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" "$3"
eval "$(xdotool getwindowgeometry --shell "$win")"
WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
wait_prompt_box || echo "prompt_box=no"
xdotool mousemove $((WX + WW / 2)) $((WY + WH - 95)) click 1
sleep 0.5
xdotool type --delay 20 "$4"
sleep 0.5
xdotool key Return
# THEN_TYPE: a prompt sent without its inputs opens their form; its field takes this and Enter.
if [ -n "${THEN_TYPE:-}" ]; then
  sleep 2
  import -window root "$OUT/inputs-form.png" 2>/dev/null
  [ -n "${KEEP_SHOT:-}" ] && cp "$OUT/inputs-form.png" "$KEEP_SHOT"
  xdotool type --delay 20 "$THEN_TYPE"
  sleep 0.3
  xdotool key Return
fi
if [ "${7:-}" = away ]; then
  wait_for_relay "turn_start"
  sleep 0.5
  xdotool key ctrl+shift+j
fi
seen=no
IFS='|' read -ra wanted <<<"$5"
after=-1
for _ in $(seq 1 $(($6 * 10))); do
  for w in "${wanted[@]}"; do grep -qF "$w" "${RELAY_LOG:?}" 2>/dev/null && seen=yes; done
  [ $seen = yes ] && break
  if [ -n "${AFTER_CLOSE:-}" ]; then
    [ $after -lt 0 ] && grep -qF '"kind": "close"' "$RELAY_LOG" 2>/dev/null && after=0
    [ $after -ge 0 ] && after=$((after + 1))
    [ $after -gt $((AFTER_CLOSE * 10)) ] && break
  fi
  sleep 0.1
done
# A card drawn for the call has had its frame by now.
sleep 1
import -window root "$OUT/turn-wiring.png" 2>/dev/null
echo "seen=$seen"
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
