#!/bin/bash
# Quick clicks on the settings window's page list: the pointer's move, the press and the
# release reach the window at once (as a tap on a touchpad sends them), and the blue row must
# follow each click without the pointer moving again. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/settings_common.sh"
open_settings_window
cy=$(((ry0 + ry1) / 2))
colour_at() {
  import -window root -crop "1x1+$1+$2" +repage -depth 8 txt:- 2>/dev/null | awk -F'[:,() ]+' 'NR > 1 { print $3, $4, $5 }'
}
# A slow click first, onto a page that asks for no frames of its own, and time to settle.
click $((rx0 + 40)) $((cy + 278))
sleep 2.5
# Rows are 31 apart from Account: Features 9 rows down, then SSH and Keyboard shortcuts.
for row in "ssh 371" "shortcuts 402" "features 278"; do
  set -- $row
  xdotool mousemove $((rx0 + 40)) $((cy + $2)) click 1
  sleep 1
  echo "$1=$(colour_at $((rx1 - 20)) $((cy + $2)))"
done
import -window root "$OUT/nav-quick-click.png" 2>/dev/null
stop_drav
echo "done=yes"
