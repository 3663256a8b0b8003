#!/bin/bash
# A turn against the fake relay, then the title bar's inbox: the notification centre's row for
# the pane that went idle, read back with tesseract. STOP says how the turn ends:
#   (empty)  the relay ends it (its scenario fails it)
#   chip     the person clicks the footer's stop chip while the answer streams
#   escape   the person presses Escape, then Ctrl+C, while the answer streams
# Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{}'
eval "$(xdotool getwindowgeometry --shell "$win")"
wait_prompt_box || echo "prompt_box=no"
send_prompt
if [ -n "${STOP:-}" ]; then
  # The footer's stop chip holds a square of the stop colour (dark theme) while the turn runs;
  # the answer streams once the transcript's light text grows.
  foot="${WIDTH}x120+${X}+$((Y + HEIGHT - 120))"
  square=none
  for _ in $(seq 1 300); do
    square=$(xpixels box "$foot" 4 232 154 158)
    [ "$square" != none ] && [ -n "$square" ] && break
    sleep 0.1
  done
  echo "stop_chip=$square"
  pane="$((WIDTH - 270))x$((HEIGHT - 200))+$((X + 260))+$((Y + 50))"
  light_px() { xpixels dump "$pane" 151 | awk '$3 > 150 && $4 > 150 && $5 > 150 { n++ } END { print n + 0 }'; }
  base=$(light_px) streaming=no
  for _ in $(seq 1 200); do
    [ "$(light_px)" -gt $((base + 300)) ] && { streaming=yes; break; }
    sleep 0.1
  done
  echo "streaming=$streaming"
  case "$STOP" in
  chip)
    read -r x0 y0 x1 y1 <<<"$square"
    click_control $(((x0 + x1) / 2)) $(((y0 + y1) / 2))
    ;;
  escape)
    xdotool key Escape
    sleep 0.5
    xdotool key ctrl+c
    ;;
  esac
  wait_for_relay '"cancel"' && echo "cancelled=yes" || echo "cancelled=no"
  # The chip goes with the turn.
  for _ in $(seq 1 100); do
    [ "$(xpixels box "$foot" 4 232 154 158)" = none ] && break
    sleep 0.1
  done
fi
# The inbox is the title bar's square 197 left of the window's right edge. The panel hangs under
# the title bar, 420 wide, its left edge 503 left of the window's right edge. Its pixels are read
# back as text each time they change, until the row shows (its age, or the tab filter counting
# it: the age's small type can read as noise) in pixels that then hold still for three reads
# (the panel fades in: a read during the fade is noise).
area="420x150+$((X + WIDTH - 503))+$((Y + 35))"
click_control $((X + WIDTH - 197)) $((Y + 17))
text="" seen="" row=no still=0
for _ in $(seq 1 200); do
  sleep 0.2
  xpixels rgb "$area" > "$OUT/notifications.rgb"
  now=$(md5sum < "$OUT/notifications.rgb")
  if [ "$now" = "$seen" ]; then
    still=$((still + 1))
    [ $row = yes ] && [ $still -ge 3 ] && break
    continue
  fi
  seen=$now still=0
  convert -size 420x150 -depth 8 "rgb:$OUT/notifications.rgb" "$OUT/notifications.png" 2>/dev/null
  convert "$OUT/notifications.png" -resize 300% "$OUT/notifications_row.png" 2>/dev/null
  text=$(ocr "$OUT/notifications_row.png" - 2>/dev/null | tr '\n' ' ')
  grep -qE 'just now|ago|All tabs \([1-9]' <<<"$text" && row=yes || row=no
done
echo "panel_text=$text"
stop_drav
