#!/bin/bash
# Opens the settings window of the real window with Ctrl+comma under the X server xvfb-run
# started, clicks Keyboard shortcuts, opens the editor of the table's third row (Activate Next
# Pane), presses Ctrl+K and clicks Save; then opens it again and presses Escape, which closes
# only the editor. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/settings_common.sh"
binding() {
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get("keybindings", {}).get("activate_next_pane"))' \
    "$conf/settings.json" 2>/dev/null
}
open_settings_window
# Keyboard shortcuts: eight rows of 31 below Appearance, which sits 154 below Account's top.
click $((rx0 + 40)) $((ry0 - 1 + 154 + 248 + 15))
# The table's even rows are striped (the page list's colour, so only right of it).
stripes=none
for _ in $(seq 1 50); do
  sleep 0.2
  stripes=$(find_colour_at 17 17 17 $((rx1 + 20)) $((Y + 40)))
  [ "$stripes" != none ] && break
done
echo "stripes=$stripes"
[ "$stripes" = none ] && { stop_drav; exit 1; }
read -r sx0 sy0 sx1 sy1 <<<"$stripes"
# Rows are 48 high: the third is the first bindable action in label order.
click $((sx0 + 100)) $((sy0 + 120))
sleep 0.5
xdotool key --window "$win" ctrl+k
sleep 0.5
import -window root "$OUT/shortcut_capture.png" 2>/dev/null
# Its editor (64 high) follows the row; Save is the rightmost button, 12 from the edge.
click $((sx1 - 34)) $((sy0 + 144 + 64 - 17))
saved=none
for _ in $(seq 1 50); do
  sleep 0.2
  saved=$(binding)
  [ "$saved" = ctrl+K ] && break
done
echo "saved=$saved"
click $((sx0 + 100)) $((sy0 + 120))
sleep 0.5
xdotool key --window "$win" Escape
sleep 1
echo "open_after_escape=$([ "$(find_colour_at 2 38 251 $X $((Y + 40)))" != none ] && echo yes || echo no)"
echo "after_escape=$(binding)"
stop_drav
