#!/bin/bash
# The attachment chips in the real window, against the fake relay (RELAY_LOG its log): the
# attach chip's dialog, answered by DRAV_TEST_ATTACH with a pink and a green picture and a PDF;
# the chips drawn; the pink one's remove button; then a typed prompt and Return. Prints
# key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../../../support/start_drav.sh"
. "$(dirname "$0")/../window_signs.sh"
start_agent_window "$DRAV" "$OUT"
# The attachment row above the prompt box, right of the sidebar.
ROW="$((WW - 260))x62+$((WX + 260))+$((WY + WH - 175))"
pink() { xpixels count "$ROW" 204 51 102 | cut -d' ' -f1; }
green() { xpixels count "$ROW" 51 170 85 | cut -d' ' -f1; }
# The remove buttons' circles (dark theme, not hovered): the runs of their fill, gathered by
# where their middles lie, one group per button (the buttons lie tens of points apart).
remove_buttons() {
  xpixels hruns "$ROW" 6 42 42 42 | awk '{ print int(($2 + $3) / 2) }' | sort -n |
    awk 'NR == 1 || $1 - last > 10 { n++ } { last = $1 } END { print n + 0 }'
}
wait_prompt_box || echo "prompt_box=no"
# The attach chip: the chip row's rightmost chip, once drawn.
chip="20x20+$((WX + WW - 36))+$((WY + WH - 64))"
await 60 '[ "$(xpixels dump "$chip" 150 | wc -l)" -gt 0 ]' || echo "chip=no"
press_at $((WX + WW - 26)) $((WY + WH - 54))
# The pointer leaves the attach chip, whose card would cover the row's right end.
xdotool mousemove $((WX + 130)) $((WY + 300))
await 60 '[ "$(pink)" -gt 900 ] && [ "$(green)" -gt 900 ] && [ "$(remove_buttons)" -eq 3 ]' || echo "chips=no"
window_shot chips
echo "pink_pixels=$(pink)"
echo "green_pixels=$(green)"
echo "remove_buttons=$(remove_buttons)"
# The PDF's chip: the rows where its card's fill runs 60 points or more beside its mark and
# name (a picture's frame shows 2 points of it around the picture).
echo "file_chip_rows=$(xpixels hruns "$ROW" 60 22 22 22 | awk '{ print $1 }' | sort -u | wc -l)"
# The pink chip's remove button sits on its top right corner, one point in from each edge.
read -r x0 y0 x1 _ <<<"$(xpixels box "$ROW" 1 204 51 102)"
if [ -n "${x1:-}" ] && [ "$x0" != none ]; then
  click_control $((x1)) $((y0))
  await 30 '[ "$(pink)" -eq 0 ]' || echo "removed=no"
fi
wait_settled "$ROW" || echo "settled=no"
window_shot removed
echo "removed_pink_pixels=$(pink)"
echo "removed_green_pixels=$(green)"
echo "removed_remove_buttons=$(remove_buttons)"
echo "removed_file_chip_rows=$(xpixels hruns "$ROW" 60 22 22 22 | awk '{ print $1 }' | sort -u | wc -l)"
press_at $((WX + 260 + (WW - 260) / 2)) $((WY + WH - 95))
xdotool type --delay 10 "chips on their way"
xdotool key Return
wait_for_relay "chips on their way" || echo "prompt_sent=no"
stop_drav
echo "done=yes"
