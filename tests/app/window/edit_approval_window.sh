#!/bin/bash
# An edit approval in the real window: a prompt sent to the fake relay brings back a write_file,
# the approval card shows its diff, a click on the card's primary button approves it, and the
# file appears in the working folder. RELAY_LOG is the fake relay's log.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
. "$(dirname "$0")/steady_input.sh"
start_drav "$DRAV" "$OUT" '{}'
eval "$(xdotool getwindowgeometry --shell "$win")"
WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
# The window's pixels of one colour ("R G B"), as "count mean-x mean-y" in screen points.
pixels_of() {
  xpixels count "${WW}x${WH}+${WX}+${WY}" $1
}
wait_prompt_box || echo "prompt_box=no"
xdotool mousemove $((WX + WW / 2)) $((WY + WH - 95)) click 1
sleep 0.5
xdotool type --delay 20 "write the notes file"
sleep 0.3
xdotool key Return
wait_for_relay "write the notes file" || echo "prompt_sent=no"
# The added lines' fill of the diff card (dark theme).
diff=0
for _ in $(seq 1 150); do
  read -r diff _ _ <<<"$(pixels_of "14 43 28")"
  [ "$diff" -gt 50 ] && break
  sleep 0.2
done
import -window root "$OUT/edit-approval-card.png" 2>/dev/null
echo "diff_pixels=$diff"
[ -e "$HOME/work/notes.txt" ] && echo "file_before=yes" || echo "file_before=no"
# The card's primary button is the one solid field of the success colour, clicked in the
# middle of its own rows (wide runs of the colour: a glyph of it lies apart). On a loaded
# machine the card may still move after the diff shows, so it is found until two reads agree,
# and pressed once the pointer there shows the hand.
button_at() {
  local n bx by rows rx ry
  read -r n bx by <<<"$(pixels_of "180 250 114")"
  read -r rows rx ry <<<"$(xpixels rows "${WW}x${WH}+${WX}+${WY}" 180 250 114 | awk '$2 >= 40 { n++; y += $1; x += ($3 + $4) / 2 } END { print n + 0, int(x / (n ? n : 1)), int(y / (n ? n : 1)) }')"
  [ "$rows" -gt 0 ] && bx=$rx by=$ry
  echo "$n $bx $by"
}
clicks=0
at=$(button_at)
read -r n _ _ <<<"$at"
echo "button_pixels=$n"
end=$((SECONDS + 30))
while [ "$n" -gt 0 ] && [ "$SECONDS" -lt "$end" ]; do
  sleep 0.3
  again=$(button_at)
  [ "$again" = "$at" ] && break
  at=$again
  read -r n _ _ <<<"$at"
done
read -r n bx by <<<"$at"
if [ "$n" -gt 0 ] && hand_and_press "$bx" "$by"; then
  clicks=1
  await 60 '[ -e "$HOME/work/notes.txt" ]' || echo "file_after=no"
fi
echo "clicks=$clicks"
wait_for_relay '"tool_result"' || echo "tool_result=no"
import -window root "$OUT/edit-approval-approved.png" 2>/dev/null
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
