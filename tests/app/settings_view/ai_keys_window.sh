#!/bin/bash
# Opens the settings window of the real window with Ctrl+comma under the X server xvfb-run
# started, clicks AI, flips its first switch ("Autodetect terminal commands in agent input"),
# then scrolls to the page's end, types a key into the last provider's field (NVIDIA (NIM)) and
# clicks its Save. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/settings_common.sh"
open_settings_window
# AI: one row of 31 below Appearance, which sits 154 below Account's top.
click $((rx0 + 40)) $((ry0 - 1 + 154 + 31 + 15))
sleep 1
# The switches that are on are green; the first is the page's topmost.
on=$(find_colour_at 180 250 114 $((rx1 + 20)) $((Y + 40)))
echo "on=$on"
[ "$on" = none ] && { stop_drav; exit 1; }
read -r ox0 oy0 ox1 oy1 <<<"$on"
click $(((ox0 + ox1) / 2)) $((oy0 + 10))
flipped=none
for _ in $(seq 1 50); do
  sleep 0.2
  flipped=$(setting autodetect_shell_in_agent)
  [ "$flipped" = False ] && break
done
echo "autodetect=$flipped"
xdotool mousemove $((rx1 + 300)) $((ry0 + 250))
xdotool click --repeat 40 --delay 15 5
# Fields and chips share the dark frame colour; the lowest are NVIDIA (NIM)'s, the field leftmost.
frames=$(find_settled 42 42 42 $((rx1 + 20)) $((Y + 40)))
echo "frames=$frames"
[ "$frames" = none ] && { stop_drav; exit 1; }
read -r fx0 fy0 fx1 fy1 <<<"$frames"
click $((fx0 + 60)) $((fy1 - 14))
sleep 0.3
xdotool type --delay 30 "nvapi-test-9876"
sleep 0.5
# Save is the row's one green control.
save=none
for _ in $(seq 1 30); do
  save=$(find_colour_at 180 250 114 $((rx1 + 20)) $((fy1 - 40)))
  [ "$save" != none ] && break
  sleep 0.2
done
echo "save=$save"
[ "$save" = none ] && { stop_drav; exit 1; }
read -r sx0 sy0 sx1 sy1 <<<"$save"
click $(((sx0 + sx1) / 2)) $(((sy0 + sy1) / 2))
stored=none
for _ in $(seq 1 50); do
  sleep 0.2
  stored=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get("nvidia"))' "$conf/keys.json" 2>/dev/null)
  [ "$stored" = nvapi-test-9876 ] && break
done
echo "stored=$stored"
echo "mode=$(stat -c %a "$conf/keys.json" 2>/dev/null)"
import -window root "$OUT/ai_page.png" 2>/dev/null
stop_drav
