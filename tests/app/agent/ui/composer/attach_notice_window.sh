#!/bin/bash
# The attachment notice in the real window at its smallest, against the fake relay: the attach
# chip's dialog, answered by DRAV_TEST_ATTACH with twelve pictures, adds ten chips and skips two;
# the notice that says so is read off the screen. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../../../support/start_drav.sh"
. "$(dirname "$0")/../window_signs.sh"
start_drav "$DRAV" "$OUT" '{}'
shrink_to_minimum || exit 0
WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
echo "size=${WW}x${WH}"
wait_prompt_box || echo "prompt_box=no"
window_shot before
# The pane's column, right of the sidebar, and the picture chips' colour in it.
PANE="$((WW - 200))x$((WH - 40))+$((WX + 200))+$((WY + 40))"
chip_pixels() { xpixels count "$PANE" 51 153 204 | cut -d' ' -f1; }
# The notice's warning colour (and its smoothed edges) in the window.
notice_pixels() { xpixels near 60 "${WW}x${WH}+${WX}+${WY}" 244 114 182 | cut -d' ' -f1; }
# The attach chip: the chip row's rightmost chip, once drawn.
chip="20x20+$((WX + WW - 36))+$((WY + WH - 64))"
await 60 '[ "$(xpixels dump "$chip" 150 | wc -l)" -gt 0 ]' || echo "chip=no"
press_at $((WX + WW - 26)) $((WY + WH - 54))
# The pointer leaves the attach chip, whose card would cover the row's right end.
xdotool mousemove $((WX + 100)) $((WY + 300))
await 60 '[ "$(chip_pixels)" -gt 3000 ] && [ "$(notice_pixels)" -gt 20 ]' || echo "chips=no"
wait_settled "${WW}x${WH}+${WX}+${WY}" || echo "settled=no"
window_shot notice
echo "chip_pixels=$(chip_pixels)"
echo "notice_pixels=$(notice_pixels)"
# The notice's rows: from below the chips down to the prompt box's fill (its first row of
# 200 points or more of it).
read -r _ _ _ chips_bottom <<<"$(xpixels box "$PANE" 1 51 153 204)"
prompt_top=$(xpixels hruns "${WW}x$((WY + WH - chips_bottom))+${WX}+${chips_bottom}" 200 22 22 22 | head -1 | cut -d' ' -f1)
echo "chips_bottom=$chips_bottom prompt_top=${prompt_top:-none}"
NOTE="$((WW - 200))x$((${prompt_top:-$((chips_bottom + 60))} - chips_bottom - 4))+$((WX + 200))+$((chips_bottom + 2))"
# Pixels of the notice on the window's last column: a notice cut off by the window's edge.
echo "notice_at_edge=$(xpixels near 60 "1x$((WH))+$((WX + WW - 1))+${WY}" 244 114 182 | cut -d' ' -f1)"
# The notice's words, light on dark, turned negative and enlarged for the reading.
import -window root -crop "$NOTE" +repage "$OUT/note.png" 2>/dev/null
convert "$OUT/note.png" -colorspace Gray -negate -resize 400% "$OUT/note-big.png" 2>/dev/null
[ -n "${KEEP_SHOTS:-}" ] && cp "$OUT/note-big.png" "$KEEP_SHOTS/"
echo "words=$(ocr "$OUT/note-big.png" - --psm 6 2>/dev/null | tr '\n' ' ')"
stop_drav
echo "done=yes"
