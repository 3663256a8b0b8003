#!/bin/bash
# Opens the settings window of the real window with Ctrl+comma under the X server xvfb-run
# started, clicks the Appearance row of the page list, flips "Dim inactive panes" and closes the
# window with Escape. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/settings_common.sh"
# The selected page row is the one blue of the window.
open_settings_window
echo "selected_row=$row"
echo "nav_fill=$(pixel $((rx0 - 6)) $((ry0 + 100)))"
# Account is selected; Appearance is the first row of the second group, 154 below its top.
top=$((ry0 - 1))
click $((rx0 + 40)) $((top + 154 + 15))
moved=none
for _ in $(seq 1 30); do
  sleep 0.2
  moved=$(find_colour_at 2 38 251 $X $((Y + 40)))
  [ "$moved" != "$row" ] && break
done
read -r mx0 my0 mx1 my1 <<<"$moved"
echo "selected_shift=$((my0 - ry0))"
echo "moved_row=$moved"
# "Dim inactive panes" sits near the page's end: scroll there. It is then the lowest switch
# that is off (the dark track colour right of the page list).
xdotool mousemove $((rx1 + 300)) $((ry0 + 250))
xdotool click --repeat 15 --delay 15 5
switch=$(find_settled 56 56 56 $((rx1 + 20)) $((Y + 40)))
echo "switch=$switch"
read -r sx0 sy0 sx1 sy1 <<<"$switch"
click $(((sx0 + sx1) / 2)) $((sy1 - 9))
dim=no
for _ in $(seq 1 50); do
  sleep 0.2
  dim=$(python3 -c 'import json,sys; print("yes" if json.load(open(sys.argv[1])).get("dim_inactive_panes") is True else "no")' "$conf/settings.json" 2>/dev/null)
  [ "$dim" = yes ] && break
done
echo "dim_committed=$dim"
import -window root "$OUT/settings_window.png" 2>/dev/null
xdotool key --window "$win" Escape
closed=no
for _ in $(seq 1 30); do
  sleep 0.2
  [ "$(find_colour_at 2 38 251 $X $((Y + 40)))" = none ] && { closed=yes; break; }
done
echo "closed=$closed"
stop_drav
