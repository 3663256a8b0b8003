#!/bin/bash
# A block's filter bar in the real window: two commands' blocks, then the later block's menu
# entry "Toggle block filter". Prints the text rows of the earlier block's output seen before
# the bar opens (rows_before=) and while it is open (rows_open=), how far above the bar the
# lowest of them lies (tail_gap=), and the room between the bar's field and its match count
# (count_gap=).
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
. "$(dirname "$0")/steady_input.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
eval "$(xdotool getwindowgeometry --shell "$win")"
# eye_shot NAME: a shot only for a look by eye, taken when SHOT_DIR names a folder for it.
eye_shot() { [ -z "${SHOT_DIR:-}" ] || import -window root "$SHOT_DIR/$1.png" 2>/dev/null; }
. "$(dirname "$0")/block_output.sh"
# The prompt has the keys at start.
two_blocks
eye_shot filter_blocks
# The later block's lowest line: its card, where a right click opens the block menu.
last=$(text_lines | tail -1)
last_y=${last##* }
rows_before=$(text_lines $((last_y - 80)) | wc -l)
echo "rows_before=$rows_before"
# From the sidebar's arrow to the text pointer over the output: the window has seen it arrive.
shape_at $((X + 100)) $((Y + 400)) default
shape_at $((X + 300)) "$last_y" text
xdotool click 3
await 30 '[ "$(menu_rules | wc -l)" -ge 4 ]' || echo "menu=no"
eye_shot filter_menu
rule=$(menu_rules | sed -n 3p)
hover_and_press $((X + 360)) $((rule + 14)) "150x16+$((X + 310))+$((rule + 6))" || true
# The bar's field holds the keys once open, filled (30, 48, 74).
field_box() { "$TOOLS/xpixels" box "$((WIDTH - 250))x$HEIGHT+$((X + 250))+$Y" 20 30 48 74; }
await 30 '[ "$(field_box)" != none ]' || echo "bar=no"
read -r fx0 fy0 fx1 fy1 <<<"$(field_box)"
# Read above the bar, clear of the field's blinking caret, once the frames of the opening end.
wait_settled "60x$((fy0 - 10 - Y - 40))+$((X + 255))+$((Y + 40))" 2
read -r fx0 fy0 fx1 fy1 <<<"$(field_box)"
eye_shot filter_open
rows_open=$(text_lines $((fy0 - 40)) | wc -l)
echo "rows_open=$rows_open"
lowest=$(text_lines $((fy0 - 40)) | tail -1)
if [ -n "$lowest" ]; then echo "tail_gap=$((fy0 - ${lowest##* }))"; else echo "tail_gap=none"; fi
# The count's first lit column right of the field, in the field's rows.
count_x=$("$TOOLS/xpixels" dump "40x$((fy1 - fy0 + 1))+$((fx1 + 1))+$fy0" 90 | awk 'NR == 1 || $1 < m { m = $1 } END { print m }')
echo "count_gap=$(( ${count_x:-0} - fx1 - 1 ))"
close_by_button || kill -9 $PID
kill $WM 2>/dev/null
