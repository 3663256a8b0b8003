#!/bin/bash
# Opens the settings window on its Account page (the fake relay lists no trigger token), clicks
# "Create token", then "Copy token" under the new token's panel, and prints the clipboard.
# Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/settings_common.sh"
. "$(dirname "$0")/screen_find.sh"
. "$(dirname "$0")/page_wheel.sh"
open_account_rows
# The token name field is the first wide block in the field fill under it, once the list came;
# the page column starts right of the page list's search field. Nine wheel notches bring the
# field high enough for the new token to show under it.
xdotool mousemove $((ox0 - 200)) $((oy1 + 100))
wheel_down 9
field=none
for _ in $(seq 1 150); do
  field=$(fills 18 18 18 $((Y + 40)) 150 $((ox0 - 380)))
  if [ "$field" != none ]; then
    read -r fx0 fy0 fx1 fy1 <<<"$field"
    [ "$fy0" -lt 420 ] && break
  fi
  field=none
  sleep 0.2
done
echo "field=$field"
import -window root "$OUT/trigger_before.png" 2>/dev/null
[ "$field" = none ] && { stop_drav; exit 1; }
read -r fx0 fy0 fx1 fy1 <<<"$field"
# "Create token" stands level with the field, 8 points right of it.
create="$((fx1 + 40)) $fy0 $((fx1 + 40)) $fy1"
read -r cx0 cy0 cx1 cy1 <<<"$create"
echo "create=$create"
click $(((cx0 + cx1) / 2)) $(((cy0 + cy1) / 2))
# The new token's panel is the first block in the code panel fill under the button.
panel=none
for _ in $(seq 1 100); do
  sleep 0.2
  panel=$(fills 32 32 32 $((cy1 + 4)) 40)
  [ "$panel" != none ] && break
done
echo "panel=$panel"
import -window root "$OUT/trigger_after.png" 2>/dev/null
[ "$panel" = none ] && { stop_drav; exit 1; }
read -r px0 py0 px1 py1 <<<"$panel"
# "Copy token" is the text in the accent colour right under the panel.
link=$(blue_ink $((py1 + 1)) $((py1 + 60)))
echo "copy_link=$link"
[ "$link" = none ] && { stop_drav; exit 1; }
read -r lx0 ly0 lx1 ly1 <<<"$link"
click $(((lx0 + lx1) / 2)) $(((ly0 + ly1) / 2))
clip=""
for _ in $(seq 1 50); do
  sleep 0.2
  clip=$(xclip -o -selection clipboard 2>/dev/null)
  [ -n "$clip" ] && break
done
echo "clipboard=$clip"
import -window root "$OUT/trigger_copied.png" 2>/dev/null
stop_drav
