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
colour_at() { "$TOOLS/xpixels" at "$1" "$2"; }
# A slow click first, onto a page that asks for no frames of its own, and time to settle.
click $((rx0 + 40)) $((cy + 278))
sleep 2.5
# Rows are 31 apart from Account: Features 9 rows down, then SSH and Keyboard shortcuts.
for row in "ssh 371" "shortcuts 402" "features 278"; do
  set -- $row
  xdotool mousemove $((rx0 + 40)) $((cy + $2)) click 1
  # Within a second, with no more input (reading the screen sends the window none).
  for _ in $(seq 1 10); do
    sleep 0.1
    c=$(colour_at $((rx1 - 20)) $((cy + $2)))
    [ "$c" = "2 38 251" ] && break
  done
  echo "$1=$c"
done
import -window root "$OUT/nav-quick-click.png" 2>/dev/null
stop_drav
echo "done=yes"
