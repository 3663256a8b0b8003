#!/bin/bash
# Opens the settings window of the real window with Ctrl+comma under the X server xvfb-run
# started, clicks the Profiles row of the page list, types a folder into the add line of "Other
# apps (MCP server)", clicks "Add folder" and then the new line's "Run commands" switch. Prints
# key=value lines. Then on Features it types 50 into "Maximum blocks per session".
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/settings_common.sh"
open_settings_window
# Profiles is three rows of 31 points below Appearance, which sits 154 below Account's top.
click $((rx0 + 40)) $((ry0 - 1 + 154 + 93 + 15))
# The section ends the page: scroll the page to its end.
sleep 0.5
xdotool mousemove $((rx1 + 300)) $((ry0 + 250))
xdotool click --repeat 15 --delay 15 5
sleep 0.3
# "Add folder" is the page's one green fill.
button=none
for _ in $(seq 1 30); do
  sleep 0.2
  button=$(find_colour_at 180 250 114 $((rx1 + 20)) $((Y + 40)))
  [ "$button" != none ] && break
done
echo "button=$button"
[ "$button" = none ] && { stop_drav; exit 1; }
read -r bx0 by0 bx1 by1 <<<"$button"
click $((bx0 - 120)) $(((by0 + by1) / 2))
sleep 0.3
xdotool type --delay 20 " /srv/granted "
sleep 0.3
click $(((bx0 + bx1) / 2)) $(((by0 + by1) / 2))
grants() {
  python3 -c 'import json,sys,collections; print(json.dumps(json.load(open(sys.argv[1]), object_pairs_hook=collections.OrderedDict).get("mcp_folders")))' \
    "$conf/settings.json" 2>/dev/null
}
added=none
for _ in $(seq 1 50); do
  sleep 0.2
  added=$(grants)
  [ "$added" != "" ] && [ "$added" != null ] && [ "$added" != "[]" ] && break
done
echo "added=$added"
# The new line's switches, both off, sit above the add line; "Run commands" is the left one... of
# the pair read right to left, so the right of the two tracks.
tracks=$(find_colour_at 56 56 56 $((rx1 + 20)) $((Y + 40)))
echo "tracks=$tracks"
read -r tx0 ty0 tx1 ty1 <<<"$tracks"
# The lowest tracks are the grant line's pair (the permission switch sits above it, further
# right); "Run commands" is the right one of the pair.
pair=$(find_colour_at 56 56 56 $((rx1 + 20)) $((ty1 - 25)))
echo "pair=$pair"
read -r px0 py0 px1 py1 <<<"$pair"
click $((px1 - 18)) $(((py0 + py1) / 2))
run=none
for _ in $(seq 1 50); do
  sleep 0.2
  run=$(grants)
  case "$run" in *'"run": true'*) break ;; esac
done
echo "run=$run"
import -window root "$OUT/mcp_grants.png" 2>/dev/null
# Features, the next row: its first number field is "Maximum blocks per session", the top right
# of the page's field fills.
click $((rx0 + 40)) $((ry0 - 1 + 154 + 124 + 15))
fields=none
for _ in $(seq 1 30); do
  sleep 0.2
  fields=$(find_colour_at 18 18 18 $((rx1 + 20)) $((Y + 40)))
  [ "$fields" != none ] && break
done
echo "fields=$fields"
read -r fx0 fy0 fx1 fy1 <<<"$fields"
click $((fx1 - 35)) $((fy0 + 12))
sleep 0.3
xdotool key --window "$win" ctrl+a
xdotool type --delay 20 "50"
blocks=none
for _ in $(seq 1 50); do
  sleep 0.2
  blocks=$(setting max_blocks)
  [ "$blocks" = 100 ] && break
done
echo "max_blocks=$blocks"
stop_drav
