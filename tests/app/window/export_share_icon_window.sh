#!/bin/bash
# The agent pane header's share icon in the real window: a prompt answered by the fake relay,
# its conversation saved, the pane split so that the new pane below has the focus, then one
# click on the answered pane's icon (42 left of the pane's right edge, on the 35-point header
# under the title bar). The export dialog's options confirm themselves and the archive goes to
# $EXPORT_TO. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{}'
eval "$(xdotool getwindowgeometry --shell "$win")"
sleep 1
send_prompt
data="${XDG_DATA_HOME:+$XDG_DATA_HOME/drav}"
data="${data:-$HOME/.local/share/drav}"
saved=no
for _ in $(seq 1 100); do
  ls "$data"/accounts/*/conversations/*.json >/dev/null 2>&1 && { saved=yes; break; }
  sleep 0.1
done
echo "conversation_saved=$saved"
xdotool key --window "$win" ctrl+shift+E
# Both panes' headers read "back to terminal" once the split is drawn.
# The text is read again only once those pixels changed: the same pixels read the same.
headers=0
area="260x$((HEIGHT - 35))+$((X + 250))+$((Y + 35))"
seen=""
for _ in $(seq 1 100); do
  sleep 0.2
  now=$(xpixels rgb "$area" | md5sum)
  [ "$now" = "$seen" ] && continue
  seen=$now
  import -window root -crop "$area" +repage "$OUT/split.png" 2>/dev/null
  convert "$OUT/split.png" -resize 200% "$OUT/split_big.png" 2>/dev/null
  headers=$(ocr "$OUT/split_big.png" - 2>/dev/null | grep -cE 'back ?to ?terminal')
  [ "$headers" -ge 2 ] && break
done
echo "headers=$headers"
sleep 0.5
click $((X + WIDTH - 42)) $((Y + 35 + 17))
for _ in $(seq 1 50); do [ -s "$EXPORT_TO" ] && break; sleep 0.2; done
echo "exported=$([ -s "$EXPORT_TO" ] && echo yes || echo no)"
import -window root "$OUT/export_share_icon.png" 2>/dev/null
stop_drav
