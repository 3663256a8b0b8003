#!/bin/bash
# Opens the Library page, clicks the Skills section's "New…", types a name into the form's field
# and clicks "Create"; waits for the skill's SKILL.md on disk and for the settings window to
# give way to the editor. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/settings_common.sh"
. "$(dirname "$0")/library_common.sh"
. "$(dirname "$0")/page_wheel.sh"
open_library
# The first plain button of the page ((49, 49, 49) border) is the Skills section's "New…", below
# the built-in skills: nine wheel notches bring it up over the window's foot, two more put the
# form that opens under it in view.
xdotool mousemove $((X + WIDTH - 260)) $((Y + HEIGHT / 2))
wheel_down 11
buttons=none
for _ in $(seq 1 150); do
  buttons=$(boxes 49 49 49 $((X + WIDTH - 300)) $((X + WIDTH - 45)) $((Y + 40)) 8)
  [ "$buttons" != none ] && break
  sleep 0.2
done
echo "buttons=$buttons"
[ "$buttons" = none ] && { stop_drav; exit 1; }
IFS=, read -r by0 by1 bx <<<"${buttons%% *}"
click $((bx + 20)) $(((by0 + by1) / 2))
# The name field: the first line with 250 or more points of the field fill right of the page list.
field=none
for _ in $(seq 1 150); do
  sleep 0.2
  capture
  field=$(python3 - "$OUT/screen.rgb" $((rx + 260)) $((Y + 40)) <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
w, h = 1280, 800
x0, y0 = int(sys.argv[2]), int(sys.argv[3])
want = bytes([42, 42, 42])
for y in range(y0, h):
    run = 0
    for x in range(x0, w):
        if data[(y * w + x) * 3:(y * w + x) * 3 + 3] == want:
            run += 1
            if run == 250:
                print(f"{x - 249} {y}")
                sys.exit(0)
        else:
            run = 0
print("none")
PY
)
  [ "$field" != none ] && break
done
echo "field=$field"
[ "$field" = none ] && { stop_drav; exit 1; }
read -r fx fy <<<"$field"
click $((fx + 40)) $((fy + 8))
sleep 0.3
xdotool type --delay 30 "release-notes"
# "Create" turns green under the field once the name is valid.
create=none
for _ in $(seq 1 150); do
  sleep 0.2
  create=$(boxes 180 250 114 "$fx" $((fx + 200)) "$fy" 12 | cut -d' ' -f1)
  [ "$create" != none ] && break
done
echo "create=$create"
[ "$create" = none ] && { stop_drav; exit 1; }
IFS=, read -r cy0 cy1 cx <<<"$create"
click $((cx + 20)) $(((cy0 + cy1) / 2))
made=no
for _ in $(seq 1 150); do
  [ -f "$conf/skills/release-notes/SKILL.md" ] && { made=yes; break; }
  sleep 0.2
done
echo "created=$made"
# The editor takes the central area: the page list's selected Library row is gone.
closed=no
for _ in $(seq 1 300); do
  sleep 0.2
  got=$("$TOOLS/xpixels" at $((rx + 40)) $((ry0 + 154 + 6 * 31 + 12)) | tr ' ' ,)
  [ "$got" != "2,38,251" ] && { closed=yes; break; }
done
echo "settings_closed=$closed"
[ "$closed" = no ] && { echo "pixel=$got"; tail -n 20 "$OUT/drav.log"; }
import -window root "$OUT/library_created.png" 2>/dev/null
stop_drav
