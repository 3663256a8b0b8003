#!/bin/bash
# The empty terminal's card in a narrow pane: the window at its smallest width and split in two,
# so the "detect when a line is meant for the agent" label runs on to the row's right end,
# where "Hide this panel" sits in a wide pane. The row must show the label as the wide pane does,
# with no link painted over it, and a click there flips the switch. Prints the differences
# between the two rows and the two settings as settings.json holds them after the click.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
# switch_at NAME FROM: a screenshot, and the switch's box (13 points of the control fill,
# 42 42 42, its rounded corners aside): the lowest such run right of FROM and above the prompt
# (the prompt's chips are lower), as "left bottom".
switch_at() {
  xpixels rgb "${WIDTH}x${HEIGHT}+${X}+${Y}" > "$OUT/$1.rgb"
  local top=$((HEIGHT / 3)) end=$((HEIGHT - 110)) right=$((WIDTH - 20))
  xpixels vruns "$((right - $2))x$((end - top))+$((X + $2))+$((Y + top))" 9 42 42 42 |
    awk -v X="$X" -v Y="$Y" '
      { if (!n || $2 > by || ($2 == by && $3 < bx)) { bx = $3; by = $2; n = 1 } }
      END { if (n) print bx - X, by - Y; else print "none none" }'
}
# strip NAME SHOT_WIDTH LEFT BOTTOM WIDTH: the grey levels of the label's row from the box's
# left edge on.
strip() {
  python3 - "$OUT/$1.rgb" "$2" "$3" "$4" "$5" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
w, left, bottom, n = map(int, sys.argv[2:6])
print(" ".join(str(d[((bottom + dy) * w + left + dx) * 3]) for dy in range(-15, 4) for dx in range(n)))
PY
}
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove $((X + 60)) $((Y + HEIGHT - 20))
wait_settled "${WIDTH}x${HEIGHT}+$X+$Y" 2
# The wide pane first: the label alone, the link far to its right.
# Right of the tab list.
read -r wx wy <<<"$(switch_at wide $((WIDTH / 4)))"
echo "wide_switch=$wx,$wy"
wide_width=$WIDTH
xdotool windowsize "$win" 560 680
for _ in $(seq 1 50); do
  eval "$(xdotool getwindowgeometry --shell "$win")"
  [ "$WIDTH" -le 600 ] && break
  sleep 0.1
done
echo "size=${WIDTH}x${HEIGHT}"
WIN="${WIDTH}x${HEIGHT}+$X+$Y"
wait_settled "$WIN"
one=$(area_hash "$WIN")
xdotool key --window "$win" ctrl+shift+d
wait_until '[ "$(area_hash "$WIN")" != "$one" ]' || echo "split=no"
xdotool mousemove $((X + 60)) $((Y + HEIGHT - 20))
wait_settled "$WIN" 2
# The right one of the two panes.
read -r bx by <<<"$(switch_at narrow $((WIDTH / 2 + 10)))"
echo "switch=$bx,$by"
[ "$bx" = none ] || [ "$wx" = none ] && { kill $PID $WM; exit 1; }
# The narrow pane's row up to 20 points short of the window's edge (the pane cuts its rows off
# there), against the wide pane's.
n=$((WIDTH - 20 - bx))
python3 - "$(strip wide "$wide_width" "$wx" "$wy" "$n")" "$(strip narrow "$WIDTH" "$bx" "$by" "$n")" <<'PY'
import sys
a, b = sys.argv[1].split(), sys.argv[2].split()
print(f"row_pixels={len(a)}")
print(f"row_differences={sum(abs(int(p) - int(q)) > 24 for p, q in zip(a, b))}")
PY
# Midway along the row's right end, level with the box.
xdotool mousemove $((X + WIDTH - 45)) $((Y + by - 5))
sleep 0.3
xdotool mousedown 1
sleep 0.1
xdotool mouseup 1
# What the click committed, read by python's json module from start_drav's settings folder.
conf="${APPDATA:+$APPDATA/drav/config}"
conf="${conf:-$HOME/.drav}"
setting() {
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get(sys.argv[2]))' "$conf/settings.json" "$1" 2>/dev/null
}
wait_until '[ "$(setting autodetect_shell_in_agent)" = False ]' || echo "committed=no"
wait_settled "$WIN" 2
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUT/zero-state-clicked.png"
echo "autodetect=$(setting autodetect_shell_in_agent)"
echo "help_block=$(setting show_help_block)"
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
