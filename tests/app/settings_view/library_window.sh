#!/bin/bash
# Opens the settings window with Ctrl+comma, picks Library in the page list, scrolls to the
# import section and clicks "Choose…" on the folder row (DRAV_TEST_LIBRARY_PICK names the
# folder), then "Enable" in the first review dialog, and waits for library.json to say so.
# Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/settings_common.sh"
. "$(dirname "$0")/library_common.sh"
open_library
# To the page's end, where the import rows are.
xdotool mousemove $((X + WIDTH - 260)) $((Y + HEIGHT / 2))
xdotool click --repeat 120 --delay 15 5
# Plain buttons have a 1-point (49, 49, 49) border: from the bottom, "Paste…", the .zip row's
# "Choose…", then the folder row's.
buttons=none
for _ in $(seq 1 150); do
  sleep 0.2
  buttons=$(boxes 49 49 49 $((X + WIDTH - 300)) $((X + WIDTH - 45)) $((Y + 40)) 8)
  [ "$(wc -w <<<"$buttons")" -ge 3 ] && break
done
echo "buttons=$buttons"
read -r -a list <<<"$buttons"
n=${#list[@]}
[ "$n" -lt 3 ] && { stop_drav; exit 1; }
IFS=, read -r by0 by1 bx <<<"${list[$((n - 3))]}"
click $((bx + 20)) $(((by0 + by1) / 2))
# The review dialog's "Enable" is the one green button, in the dialog's centred column.
enable=none
for _ in $(seq 1 150); do
  sleep 0.2
  enable=$(boxes 180 250 114 330 950 $((Y + 40)) 12 | cut -d' ' -f1)
  [ "$enable" != none ] && break
done
echo "enable=$enable"
[ "$enable" = none ] && { stop_drav; exit 1; }
# The backdrop darkens what lies behind it: the page list's fill (17, 17, 17).
echo "behind=$("$TOOLS/xpixels" at $((rx + 180)) $((ry0 + 154 + 7 * 31 + 26)) | tr ' ' ,)"
import -window root "$OUT/library_review.png" 2>/dev/null
IFS=, read -r ey0 ey1 ex <<<"$enable"
# Enable turns green only once the dialog holds still (the skill's text moves the buttons down a
# frame after it arrives); the press waits for the hand pointer, which a window drawing a frame
# every few seconds under load can take long to show.
click_control $((ex + 30)) $(((ey0 + ey1) / 2)) 60
enabled=no
for _ in $(seq 1 150); do
  sleep 0.2
  enabled=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print("yes" if "skill:alpha" in d.get("enabled",[]) and "skill:beta" not in d.get("enabled",[]) and "skill:beta" in d.get("imported",{}) else "no")' "$conf/library.json" 2>/dev/null)
  [ "$enabled" = yes ] && break
done
echo "alpha_enabled=$enabled"
# The second skill's review follows the first.
second=none
for _ in $(seq 1 150); do
  sleep 0.2
  second=$(boxes 180 250 114 330 950 $((Y + 40)) 12 | cut -d' ' -f1)
  [ "$second" != none ] && break
done
echo "second_review=$([ "$second" != none ] && echo yes || echo no)"
import -window root "$OUT/library_second_review.png" 2>/dev/null
stop_drav
