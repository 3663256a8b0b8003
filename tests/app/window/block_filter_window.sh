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
# The pane lies right of the tab sidebar (250 across); output lines start 14 into it. Text is
# bright; the strip of the output's first characters shows one run of rows per line.
strip="60x$((HEIGHT - 145))+$((X + 255))+$((Y + 40))"
# text_lines [BELOW]: the output lines in the strip above screen row BELOW, one "top bottom"
# line each.
text_lines() {
  "$TOOLS/xpixels" rows "$strip" $(for v in $(seq 200 255); do echo "$v $v $v"; done) |
    awk -v below="${1:-100000}" '$1 < below { if (last == "" || $1 > last + 3) { if (top != "") print top, last; top = $1 } last = $1 }
                                  END { if (top != "") print top, last }'
}
# The prompt has the keys at start. The earlier block prints 1 to 20, the later a, b and c.
xdotool type --delay 30 'seq 1 20'
xdotool key Return
await 30 '[ "$(text_lines | wc -l)" -ge 21 ]' || echo "first_block=no"
xdotool type --delay 30 "printf 'a\\nb\\nc\\n'"
xdotool key Return
await 30 '[ "$(text_lines | wc -l)" -ge 25 ]' || echo "second_block=no"
wait_settled "$strip" 2
eye_shot filter_blocks
# The later block's lowest line: its card, where a right click opens the block menu.
last=$(text_lines | tail -1)
last_y=${last##* }
rows_before=$(text_lines $((last_y - 80)) | wc -l)
echo "rows_before=$rows_before"
# shape_at X Y SHAPE: the pointer moved there, and waited for until the window shows SHAPE.
shape_at() {
  local shape=$3
  xdotool mousemove "$1" "$2"
  wait_until '[ "$("$TOOLS/cursor-probe" 2>/dev/null | cut -d" " -f1)" = "$shape" ]' 300 || echo "pointer_$shape=no"
}
# From the sidebar's arrow to the text pointer over the output: the window has seen it arrive.
shape_at $((X + 100)) $((Y + 400)) default
shape_at $((X + 300)) "$last_y" text
xdotool click 3
# The menu's border and rules are rows of (57, 57, 66): top, then a rule after the four copy
# entries, one after the two sending entries, one after the filter and bookmark entries.
menu_rules() { "$TOOLS/xpixels" hruns "260x$HEIGHT+$((X + 290))+$Y" 150 57 57 66 | awk '{print $1}' | sort -n | uniq; }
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
