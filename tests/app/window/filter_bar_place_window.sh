#!/bin/bash
# Where a block's filter bar opens in the real window, from the block menu's "Toggle block
# filter". First on the later of two short blocks: the bar's field is read as fast as the
# screen can be read for three seconds from the press (places= the distinct places it was seen
# at, one "x0 y0 x1 y1" each; reads= how many reads saw it). Then on a block of 200 lines whose
# top lies above the pane, opened from the menu of one of its lower lines: whether the bar's
# field comes on screen (long_bar=yes). While the first bar opens, drav and four busy loops
# share cores 0 and 1, so each frame stays on the screen long enough to be read.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
. "$(dirname "$0")/steady_input.sh"
. "$(dirname "$0")/busy_cores.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
# Every thread drav has and starts later runs on the two cores.
taskset -a -p -c 0,1 "$PID" >/dev/null
eval "$(xdotool getwindowgeometry --shell "$win")"
. "$(dirname "$0")/block_output.sh"
# The bar's field, filled (30, 48, 74).
field_box() { "$TOOLS/xpixels" box "$((WIDTH - 250))x$((HEIGHT - 140))+$((X + 250))+$((Y + 30))" 20 30 48 74; }
# open_filter_at Y: the block menu opened by a right click on the output at Y, and its "Toggle
# block filter" pressed once the entry shows its hover.
open_filter_at() {
  shape_at $((X + 100)) $((Y + 400)) default
  shape_at $((X + 300)) "$1" text
  xdotool click 3
  await 30 '[ "$(menu_rules | wc -l)" -ge 4 ]' || echo "menu=no"
  rule=$(menu_rules | sed -n 3p)
  hover_and_press $((X + 360)) $((rule + 14)) "150x16+$((X + 310))+$((rule + 6))" || true
}

two_blocks
last=$(text_lines | tail -1)
busy_on
open_filter_at "${last##* }"
# Every read from the press on: the field's place, or "none" before the bar is drawn.
: > "$OUT/places.txt"
end=$((SECONDS + 3))
while [ "$SECONDS" -lt "$end" ]; do field_box >> "$OUT/places.txt"; done
busy_off
import -window root "$OUT/short_open.png" 2>/dev/null
echo "reads=$(grep -vc none "$OUT/places.txt")"
echo "places=$(grep -v none "$OUT/places.txt" | uniq | tr '\n' ',')"

# A block of 200 lines: the list follows its end, its top lies far above the pane.
xdotool type --delay 30 'seq 1 200'
xdotool key Return
wait_settled "$strip" 2
# The first bar has left the screen with its block.
await 30 '[ "$(field_box)" = none ]'
echo "long_before=$(field_box)"
open_filter_at $((Y + HEIGHT / 2))
await 10 '[ "$(field_box)" != none ]' && echo "long_bar=yes" || echo "long_bar=no"
import -window root "$OUT/long_open.png" 2>/dev/null
close_by_button || kill -9 $PID
kill $WM 2>/dev/null
echo "done=yes"
