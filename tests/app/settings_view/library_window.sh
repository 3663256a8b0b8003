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
for _ in $(seq 1 120); do xdotool click 5; sleep 0.05; done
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
cp "$OUT/screen.png" "$OUT/library_review.png"
# The backdrop darkens what lies behind it: the page list's fill (17, 17, 17).
python3 -c 'import sys; d=open(sys.argv[1],"rb").read(); i=(int(sys.argv[3])*1280+int(sys.argv[2]))*3; print("behind=%d,%d,%d" % tuple(d[i:i+3]))' \
  "$OUT/screen.rgb" $((rx + 180)) $((ry0 + 154 + 7 * 31 + 26))
IFS=, read -r ey0 ey1 ex <<<"$enable"
click $((ex + 30)) $(((ey0 + ey1) / 2))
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
cp "$OUT/screen.png" "$OUT/library_second_review.png"
stop_drav
