#!/bin/bash
# Opens the settings window with Ctrl+comma, clicks "Team" in the page list once the fake
# relay's team record has put it there, and clicks "New link", the page's first green button;
# waits for the request in the relay's log ($RELAY_LOG).
# Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/settings_common.sh"
# first_run R G B MIN_X: "x0 x1 y" of the topmost run of 12 or more pixels of that colour.
first_run() {
  capture
  python3 - "$OUT/screen.rgb" "$1" "$2" "$3" "$4" $((Y + 40)) <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
w, h = 1280, 800
want = bytes([int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])])
min_x, min_y = int(sys.argv[5]), int(sys.argv[6])
for y in range(min_y, h):
    row = data[y * w * 3:(y + 1) * w * 3]
    run = 0
    for x in range(min_x, w + 1):
        if x < w and row[x * 3:x * 3 + 3] == want:
            run += 1
        else:
            if run >= 12:
                print(f"{x - run} {x - 1} {y}"); sys.exit(0)
            run = 0
print("none")
PY
}
open_settings_window
# Account, Profile, Security, Billing and Usage, then Team: rows 31 points apart. The row is
# there once the team record came: its label's bright ink takes the place of the dim WORKSPACE
# heading. Then one click, and the selection moves to it.
team_row=no
for _ in $(seq 1 300); do
  read -r n _ <<<"$("$TOOLS/xpixels" range "150x12+$((rx0 + 8))+$((ry0 - 1 + 124 + 9))" 180 255 180 255 180 255)"
  [ "${n:-0}" -gt 0 ] && { team_row=yes; break; }
  sleep 0.2
done
echo "team_row=$team_row"
[ "$team_row" = no ] && { stop_drav; exit 1; }
click $((rx0 + 40)) $((ry0 - 1 + 124 + 15))
team=no
for _ in $(seq 1 150); do
  sleep 0.2
  read -r _ sy0 _ _ <<<"$(find_colour_at 2 38 251 $X $((Y + 40)))"
  [ "${sy0:-0}" -ge $((ry0 + 110)) ] && { team=yes; break; }
done
echo "team_page=$team"
[ "$team" = no ] && { stop_drav; exit 1; }
sleep 1
button=$(first_run 180 250 114 $((rx1 + 20)))
echo "new_link=$button"
import -window root "$OUT/team_page.png" 2>/dev/null
[ -n "${SHOT_DIR:-}" ] && cp "$OUT/team_page.png" "$SHOT_DIR/"
[ "$button" = none ] && { stop_drav; exit 1; }
read -r bx0 bx1 by <<<"$button"
click $(((bx0 + bx1) / 2)) $((by + 12))
sent=no
for _ in $(seq 1 150); do
  sleep 0.2
  grep -q '"/v1/team/invite"' "$RELAY_LOG" 2>/dev/null && { sent=yes; break; }
done
echo "invite_sent=$sent"
stop_drav
