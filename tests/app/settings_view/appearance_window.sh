#!/bin/bash
# Opens the settings window of the real window with Ctrl+comma under the X server xvfb-run
# started; on Features flips "Receive beta updates" and looks for the highlighted channel badge;
# on Appearance picks "Light" in the theme choice and reads the page's background. Prints
# key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/settings_common.sh"
open_settings_window
top=$((ry0 - 1))
# Features: four rows of 31 below Appearance, which sits 154 below Account's top.
click $((rx0 + 40)) $((top + 154 + 124 + 15))
sleep 0.5
xdotool mousemove $((rx1 + 300)) $((ry0 + 250))
xdotool click --repeat 15 --delay 15 5
sleep 0.5
# Before the flip no badge is highlighted (the accent wash is nowhere on the page).
echo "wash_before=$(find_colour_at 7 12 44 $((rx1 + 20)) $((Y + 40)))"
# "Receive beta updates" is the page's lowest switch that is off.
switch=$(find_colour_at 56 56 56 $((rx1 + 20)) $((Y + 40)))
echo "switch=$switch"
[ "$switch" = none ] && { stop_drav; exit 1; }
read -r sx0 sy0 sx1 sy1 <<<"$switch"
click $(((sx0 + sx1) / 2)) $((sy1 - 9))
beta=none
for _ in $(seq 1 50); do
  sleep 0.2
  beta=$(setting beta_updates)
  [ "$beta" = True ] && break
done
echo "beta_updates=$beta"
wash=none
for _ in $(seq 1 30); do
  wash=$(find_colour_at 7 12 44 $((rx1 + 20)) $((Y + 40)))
  [ "$wash" != none ] && break
  sleep 0.2
done
# The badge sits under the switch.
echo "badge=$wash"
[ "$wash" != none ] && { read -r bx0 by0 bx1 by1 <<<"$wash"; echo "badge_below_switch=$((by0 > sy1 ? 1 : 0))"; }
import -window root "$OUT/features_beta.png" 2>/dev/null
# Appearance: its theme choice has "Dark" picked (the accent wash); "Light" is the next segment.
click $((rx0 + 40)) $((top + 154 + 15))
dark=none
for _ in $(seq 1 30); do
  sleep 0.2
  dark=$(find_colour_at 7 12 44 $((rx1 + 20)) $((Y + 40)))
  [ "$dark" != none ] && break
done
echo "dark_segment=$dark"
[ "$dark" = none ] && { stop_drav; exit 1; }
read -r dx0 dy0 dx1 dy1 <<<"$dark"
click $((dx1 + (dx1 - dx0) / 2 + 6)) $(((dy0 + dy1) / 2))
theme=none
for _ in $(seq 1 50); do
  sleep 0.2
  theme=$(setting theme)
  [ "$theme" = light ] && break
done
echo "theme=$theme"
# The frame loop applies the theme from the next frame: the page turns light.
light=no
for _ in $(seq 1 30); do
  sleep 0.2
  capture
  px=$(python3 -c 'import sys; d=open(sys.argv[1],"rb").read(); i=(int(sys.argv[3])*1280+int(sys.argv[2]))*3; print(min(d[i],d[i+1],d[i+2]))' \
    "$OUT/screen.rgb" $((rx1 + 60)) $((Y + 60)))
  [ "$px" -ge 200 ] 2>/dev/null && { light=yes; break; }
done
echo "page_light=$light"
import -window root "$OUT/appearance_light.png" 2>/dev/null
stop_drav
