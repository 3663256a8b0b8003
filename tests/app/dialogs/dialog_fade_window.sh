#!/bin/bash
# The account menu's fade-in in the real window, frame by frame: frame-window steps the
# toolkit's clock 16 ms a frame and lists the colours one point inside the menu took. The menu
# is opened once to find that point, closed, and opened again while the point is watched.
# dialog_fade_window.sh TOOL OUT; prints key=value lines.
set -u
TOOL=$1
OUT=$2
export FRAME_WINDOW_STATE="$OUT/state.txt"
export FRAME_WINDOW_STEP_MS=16
export FRAME_WINDOW_PROBE_FILE="$OUT/probe.txt"
. "$(dirname "$0")/../window/frame_window_common.sh"
. "$(dirname "$0")/dialog_window_common.sh"
sleep 0.5
open_account_menu
[ "$menu" = none ] && { stop_drav; exit 0; }
read -r mx0 my0 mx1 my1 <<<"$menu"
# A point of plain fill: the middle of the menu's bottom margin, below its last row and away
# from the disc's tooltip.
px=$(((mx0 + mx1) / 2))
py=$((my1 - 2))
echo "fill_at_point=$(pixel $px $py)"
xdotool key --window "$win" Escape
closed=no
for _ in $(seq 1 30); do
  sleep 0.2
  [ "$(find_colour 34 34 34 $((Y + 40)) 800)" = none ] && { closed=yes; break; }
done
echo "closed=$closed"
echo "$((px - X)) $((py - Y))" > "$OUT/probe.tmp" && mv "$OUT/probe.tmp" "$FRAME_WINDOW_PROBE_FILE"
for _ in $(seq 1 100); do [ -n "$(state probe)" ] && break; sleep 0.1; done
echo "before=$(state probe)"
open_account_menu
sleep 1
echo "probe=$(state probe)"
import -window root "$OUT/fade.png" 2>/dev/null
stop_drav
