#!/bin/bash
# Opens Settings → Connectors signed out, fills "Custom server…" with a name and a command,
# clicks "Add server" and, touching nothing after the click, looks for the server's card under
# "Your own servers" once mcp.json holds it. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/settings_common.sh"
. "$(dirname "$0")/page_wheel.sh"
# wait_colour R G B MIN_X MIN_Y: find_colour_at tried for up to ten seconds.
wait_colour() {
  local got=none
  for _ in $(seq 1 50); do
    got=$(find_colour_at "$@")
    [ "$got" != none ] && break
    sleep 0.2
  done
  echo "$got"
}
# wide_rows R G B MIN_X MIN_Y MAX_Y: rows of the last capture holding a run of 300 or more
# pixels of that colour: a card's outline, not a button's.
wide_rows() {
  python3 - "$OUT/screen.rgb" "$@" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
want = bytes(int(v) for v in sys.argv[2:5])
min_x, min_y, max_y = (int(v) for v in sys.argv[5:8])
n = 0
for y in range(min_y, max_y):
    run = best = 0
    for x in range(min_x, 1280):
        i = (y * 1280 + x) * 3
        run = run + 1 if d[i:i + 3] == want else 0
        best = max(best, run)
    n += best >= 300
print(n)
PY
}
open_settings_window
# Account is selected; Connectors is five rows of 31 below Appearance, 154 under Account.
click $((rx0 + 40)) $((ry0 - 1 + 154 + 5 * 31 + 15))
moved=$row
for _ in $(seq 1 30); do
  sleep 0.2
  moved=$(find_colour_at 2 38 251 $X $((Y + 40)))
  [ "$moved" != "$row" ] && break
done
read -r mx0 my0 mx1 my1 <<<"$moved"
echo "selected_shift=$((my0 - ry0))"
# Signed out, the page's only outlined control below the search field is "Custom server…", a
# button narrower than 200.
button=none
for _ in $(seq 1 50); do
  button=$(find_colour_at 49 49 49 $((rx1 + 20)) $((Y + 300)))
  if [ "$button" != none ]; then
    read -r bx0 by0 bx1 by1 <<<"$button"
    [ $((bx1 - bx0)) -lt 200 ] && break
  fi
  button=none
  sleep 0.2
done
echo "custom_button=$button"
[ "$button" = none ] && { stop_drav; exit 1; }
click $(((bx0 + bx1) / 2)) $(((by0 + by1) / 2))
sleep 1
# The form's card takes the button's place: Name 123 below its top, Command 69 further.
click $((bx0 + 200)) $((by0 + 123))
sleep 0.3
xdotool type --delay 30 notes
click $((bx0 + 200)) $((by0 + 192))
sleep 0.3
xdotool type --delay 30 /bin/cat
sleep 0.3
# "Add server" is below the window's foot: three wheel notches, the last to the page's end,
# bring up its green face.
xdotool mousemove $((bx0 + 200)) $((Y + 400))
wheel_down 3
add=$(wait_colour 180 250 114 $((rx1 + 20)) $((Y + 40)))
echo "add_button=$add"
[ "$add" = none ] && { stop_drav; exit 1; }
read -r ax0 ay0 ax1 ay1 <<<"$add"
click $(((ax0 + ax1) / 2)) $(((ay0 + ay1) / 2))
saved=no
for _ in $(seq 1 50); do
  saved=$(python3 -c 'import json,sys; print("yes" if "notes" in json.load(open(sys.argv[1])).get("servers",{}) else "no")' "$conf/mcp.json" 2>/dev/null)
  [ "$saved" = yes ] && break
  sleep 0.1
done
echo "saved=${saved:-no}"
# No input from here: the card must come by itself, in the frames that close the form, not with
# the next caret blink of the search field (half a second on) or the next input.
sleep 0.3
capture
listed=no
if [ "$(runs_box 180 250 114 $((rx1 + 20)) $((Y + 40)))" = none ] &&
   [ "$(wide_rows 49 49 49 $((rx1 + 20)) $((Y + 260)) $((Y + HEIGHT)))" -gt 0 ]; then
  listed=yes
fi
echo "listed=$listed"
cp "$OUT/screen.png" "$OUT/connectors_own_server.png" 2>/dev/null
stop_drav
