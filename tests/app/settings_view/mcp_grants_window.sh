#!/bin/bash
# Opens the settings window of the real window with Ctrl+comma under the X server xvfb-run
# started, clicks the Profiles row of the page list, types a folder into the add line of "Other
# apps (MCP server)", clicks "Add folder" and then the new line's "Run commands" switch. Prints
# key=value lines. Then on Features it types 50 into "Maximum blocks per session".
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/settings_common.sh"
# find R G B [min_x [min_y]]: the bounding box "x0 y0 x1 y1" of that colour's pixels in the window below
# its title bar (the account disc there is the same blue).
find_colour() {
  import -window root "$OUT/screen.png" 2>/dev/null
  convert "$OUT/screen.png" -depth 8 rgb:"$OUT/screen.rgb" 2>/dev/null
  python3 - "$OUT/screen.rgb" "$1" "$2" "$3" "${4:-$X}" "${5:-$((Y + 40))}" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
w, h = 1280, 800
want = bytes([int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])])
min_x, min_y = int(sys.argv[5]), int(sys.argv[6])
xs, ys = [], []
# Only runs of 12 or more pixels count, so the edges of text drawn in the colour do not.
for y in range(min_y, h):
    row = data[y * w * 3:(y + 1) * w * 3]
    run = 0
    for x in range(min_x, w):
        if row[x * 3:x * 3 + 3] == want:
            run += 1
            if run == 12:
                xs.append(x - 11); ys.append(y)
            if run >= 12:
                xs.append(x)
        else:
            run = 0
print(f"{min(xs)} {min(ys)} {max(xs)} {max(ys)}" if xs else "none")
PY
}
# pixel X Y: "r g b" of the last screen find_colour read.
pixel() {
  python3 -c 'import sys; d=open(sys.argv[1],"rb").read(); i=(int(sys.argv[3])*1280+int(sys.argv[2]))*3; print(d[i],d[i+1],d[i+2])' \
    "$OUT/screen.rgb" "$1" "$2"
}
xdotool key --window "$win" ctrl+comma
row=none
for _ in $(seq 1 50); do
  row=$(find_colour 2 38 251)
  [ "$row" != none ] && break
  sleep 0.2
done
echo "opened=$([ "$row" != none ] && echo yes || echo no)"
[ "$row" = none ] && { kill $PID $WM; exit 1; }
read -r rx0 ry0 rx1 ry1 <<<"$row"
# Profiles is three rows of 31 points below Appearance, which sits 154 below Account's top.
click $((rx0 + 40)) $((ry0 - 1 + 154 + 93 + 15))
# The section ends the page: scroll the page to its end.
sleep 0.5
xdotool mousemove $((rx1 + 300)) $((ry0 + 250))
for _ in $(seq 1 15); do xdotool click 5; sleep 0.05; done
sleep 0.3
# "Add folder" is the page's one green fill.
button=none
for _ in $(seq 1 30); do
  sleep 0.2
  button=$(find_colour 180 250 114 $((rx1 + 20)))
  [ "$button" != none ] && break
done
echo "button=$button"
[ "$button" = none ] && { kill $PID $WM; exit 1; }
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
tracks=$(find_colour 56 56 56 $((rx1 + 20)))
echo "tracks=$tracks"
read -r tx0 ty0 tx1 ty1 <<<"$tracks"
# The lowest tracks are the grant line's pair (the permission switch sits above it, further
# right); "Run commands" is the right one of the pair.
pair=$(find_colour 56 56 56 $((rx1 + 20)) $((ty1 - 25)))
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
  fields=$(find_colour 18 18 18 $((rx1 + 20)))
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
  blocks=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get("max_blocks"))' "$conf/settings.json" 2>/dev/null)
  [ "$blocks" = 100 ] && break
done
echo "max_blocks=$blocks"
kill $PID 2>/dev/null
for _ in $(seq 1 100); do kill -0 $PID 2>/dev/null || break; sleep 0.05; done
kill -9 $PID 2>/dev/null
kill $WM 2>/dev/null
