#!/bin/bash
# A turn that the fake relay fails, then the title bar's inbox: the notification centre's row
# for the finished pane, read back with tesseract. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{}'
eval "$(xdotool getwindowgeometry --shell "$win")"
sleep 1
send_prompt
# The inbox is the title bar's square 197 left of the window's right edge; the open panel lists
# a notice that arrives meanwhile, so it is read (up to 40 s) until the finished pane's row (its age)
# shows.
text=""
# The panel hangs under the title bar, 420 wide, its left edge 503 left of the window's right edge.
area="420x150+$((X + WIDTH - 503))+$((Y + 35))"
# The text is read again only once the panel's pixels changed: the same pixels read the same.
# A click a loaded machine lost leaves no panel: after 5 s without its title it is clicked again.
seen=""
for _ in 1 2 3; do
  click $((X + WIDTH - 197)) $((Y + 17))
  for i in $(seq 1 200); do
    sleep 0.2
    now=$(xpixels rgb "$area" | md5sum)
    if [ "$now" != "$seen" ]; then
      seen=$now
      import -window root -crop "$area" +repage "$OUT/notifications.png" 2>/dev/null
      convert "$OUT/notifications.png" -resize 300% "$OUT/notifications_row.png" 2>/dev/null
      text=$(tesseract "$OUT/notifications_row.png" - 2>/dev/null | tr '\n' ' ')
      grep -qE 'just now|ago' <<<"$text" && break 2
    fi
    [ "$i" -ge 25 ] && ! grep -q 'Notifications' <<<"$text" && break
  done
  grep -q 'Notifications' <<<"$text" && break
done
echo "panel_text=$text"
stop_drav
