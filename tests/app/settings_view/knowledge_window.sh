#!/bin/bash
# Opens the settings window of the real window with Ctrl+comma under the X server xvfb-run
# started, clicks Knowledge in the page list and then "Add rule" (the page's lowest green fill), and
# reports the rule file it made in the Drive folder. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/settings_common.sh"
drive="${XDG_DATA_HOME:-$HOME/.local/share}/drav/drive"
open_settings_window
# Knowledge: two rows of 31 below Appearance, which sits 154 below Account's top.
click $((rx0 + 40)) $((ry0 - 1 + 154 + 62 + 15))
button=none
for _ in $(seq 1 50); do
  sleep 0.2
  button=$(find_colour_at 180 250 114 $((rx1 + 20)) $((Y + 40)))
  [ "$button" != none ] && break
done
echo "button=$button"
[ "$button" = none ] && { stop_drav; exit 1; }
# The "Rules" switch is green too; the button (96 by 28) is the lowest green, at the left.
read -r bx0 by0 bx1 by1 <<<"$button"
click $((bx0 + 48)) $((by1 - 14))
# The file is made empty first and then filled by a rename over it: wait for the filled one.
made=no
for _ in $(seq 1 150); do
  [ "$(stat -c %s "$drive/New rule.rules.md" 2>/dev/null)" = 151 ] && { made=yes; break; }
  sleep 0.2
done
echo "made=$made"
echo "bytes=$(stat -c %s "$drive/New rule.rules.md" 2>/dev/null)"
cmp -s "$drive/New rule.rules.md" "$(dirname "$0")/../../fixtures/knowledge/New rule.rules.md" && echo "template=same"
# The new file opens in the editor, which closes the settings window (its blue row goes).
closed=no
for _ in $(seq 1 50); do
  [ "$(find_colour_at 2 38 251 $X $((Y + 40)))" = none ] && { closed=yes; break; }
  sleep 0.2
done
echo "closed=$closed"
import -window root "$OUT/knowledge.png" 2>/dev/null
stop_drav
