#!/bin/bash
# The title bar's inbox opens the notification centre over an agent pane; Escape closes it and
# leaves the pane as it was (still the agent's prompt, not the terminal). Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{}'
eval "$(xdotool getwindowgeometry --shell "$win")"
wait_prompt_box
# The panel hangs under the title bar, 420 wide, its left edge 503 left of the window's right
# edge; the agent pane's prompt box fills its rows with (22,22,22) in the window's middle column.
area="420x150+$((X + WIDTH - 503))+$((Y + 35))"
prompt_rows() { xpixels count "1x${HEIGHT}+$((X + WIDTH / 2))+$Y" 22 22 22 | cut -d' ' -f1; }
closed=$(xpixels hash "$area")
echo "prompt_before=$(prompt_rows)"
click_control $((X + WIDTH - 197)) $((Y + 17))
opened=no
end=$((SECONDS + 30))
while [ "$SECONDS" -lt "$end" ]; do
  [ "$(xpixels hash "$area")" != "$closed" ] && { opened=yes; break; }
  sleep 0.2
done
echo "opened=$opened"
import -window root "$OUT/centre-open.png"
# The pointer leaves the inbox, so its hover does not keep the title bar changed.
xdotool mousemove $((X + 40)) $((Y + HEIGHT / 2))
xdotool key Escape
gone=no
end=$((SECONDS + 30))
while [ "$SECONDS" -lt "$end" ]; do
  [ "$(xpixels hash "$area")" = "$closed" ] && { gone=yes; break; }
  sleep 0.2
done
echo "closed=$gone"
import -window root "$OUT/centre-escaped.png"
echo "prompt_after=$(prompt_rows)"
[ -n "${KEEP_SHOTS:-}" ] && cp "$OUT"/*.png "$KEEP_SHOTS/"
stop_drav
