#!/bin/bash
# Opens the settings window with Ctrl+comma, walks the page list down to Connectors, clicks
# "Connect" on the relay's one connector and "Connect Acme" in its consent panel, then waits
# for settings.json to hold the consent. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/settings_common.sh"
# wait_colour R G B MIN_X [MIN_Y]: find_colour_at (below the title bar by default), tried for up
# to ten seconds until it finds the colour.
wait_colour() {
  local got=none
  for _ in $(seq 1 50); do
    got=$(find_colour_at "$1" "$2" "$3" "$4" "${5:-$((Y + 40))}")
    [ "$got" != none ] && break
    sleep 0.2
  done
  echo "$got"
}
open_settings_window
# Account is selected; Appearance heads the second group 154 below it, Connectors five rows of
# 31 on.
click $((rx0 + 40)) $((ry0 - 1 + 154 + 5 * 31 + 15))
moved=$row
for _ in $(seq 1 30); do
  sleep 0.2
  moved=$(find_colour_at 2 38 251 $X $((Y + 40)))
  [ "$moved" != "$row" ] && break
done
read -r mx0 my0 mx1 my1 <<<"$moved"
echo "selected_shift=$((my0 - ry0))"
# The Connect face: the neutral fill right of the page list and below the search field, once
# the catalogue is in.
button=$(wait_colour 42 42 42 $((rx1 + 20)) $((Y + 200)))
echo "connect_button=$button"
[ "$button" = none ] && { stop_drav; exit 1; }
read -r bx0 by0 bx1 by1 <<<"$button"
echo "connect_width=$((bx1 - bx0 + 1))"
click $(((bx0 + bx1) / 2)) $(((by0 + by1) / 2))
# "Connect Acme" is the page's one green button.
accept=$(wait_colour 180 250 114 $((rx1 + 20)) $((Y + 200)))
echo "accept_button=$accept"
[ "$accept" = none ] && { stop_drav; exit 1; }
import -window root "$OUT/connectors_consent.png" 2>/dev/null
read -r ax0 ay0 ax1 ay1 <<<"$accept"
click $(((ax0 + ax1) / 2)) $(((ay0 + ay1) / 2))
consent=no
for _ in $(seq 1 75); do
  sleep 0.2
  consent=$(python3 -c 'import json,sys; print("yes" if json.load(open(sys.argv[1])).get("connector_consent",{}).get("acme") == 1 else "no")' "$conf/settings.json" 2>/dev/null)
  [ "$consent" = yes ] && break
done
echo "consent_saved=$consent"
# The card turns to its connected face: the success fill.
connected=$(wait_colour 20 42 18 $((rx1 + 20)) $((Y + 200)))
echo "connected_face=$connected"
import -window root "$OUT/connectors_connected.png" 2>/dev/null
stop_drav
