#!/bin/bash
# The agent composer's "/" list in a 1000x680 window, with more Library prompts than its room
# above the prompt holds, signed in to the fake relay. Prints size=, frame= ("x y w h" of the
# window), title_rule= (the title bar's bottom rule: the pane starts below it), list= ("x0 y0
# x1 y1" of the list's fill 18,18,18), outline_top= (the pixel just above that fill),
# prompt_top= (the composer box's first row below the list), then step_0= and, after each
# Down, step_N= "y0 y1" of the selected row's wash (50,50,50) in a column clear of its text,
# or "none"; the Downs go on until the wash has held its place for four of them (or is not seen).
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
. "$(dirname "$0")/prompt_pixels.sh"
for i in $(seq -w 1 14); do library_prompt "tall-$i" "Tall $i" "Library prompt $i." "Say the word tall-$i."; done
start_drav "$DRAV" "$OUT" '{}'
xdotool windowsize "$win" 1000 680
await 30 'eval "$(xdotool getwindowgeometry --shell "$win")"; [ "${WIDTH}x${HEIGHT}" = 1000x680 ]'
WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
echo "size=${WW}x${WH}"
echo "frame=$WX $WY $WW $WH"
# A frame at the new size: the close button's glyph 25 in from the new right edge.
await 30 '[ "$(xpixels dump "20x20+$((WX + WW - 35))+$((WY + 7))" 150 | wc -l)" -gt 0 ]' || echo "resized=no"
open_agent_list
# The Library's first scan may land a frame or more after the list opens.
wait_settled "${WW}x${WH}+${WX}+${WY}" 3
window_shot tall-list
read -r x0 y0 x1 y1 <<<"$(list_box)"
echo "list=$x0 $y0 $x1 $y1"
mid=$(((x0 + x1) / 2))
echo "title_rule=$(xpixels rows "1x${WH}+$((x0 - 6))+${WY}" 30 30 30 | awk '{ print $1; exit }')"
echo "outline_top=$(xpixels at $mid $((y0 - 1)))"
echo "prompt_top=$(xpixels rows "1x$((WY + WH - y1 - 1))+$mid+$((y1 + 1))" 22 22 22 | awk '{ print $1; exit }')"
HX=$((x1 - 18))
wash() {
  xpixels vruns "1x$((y1 - y0 + 1))+${HX}+${y0}" 10 50 50 50 | awk '{ print $1, $2; n++ } END { if (!n) print "none" }'
}
last=$(wash) same=0
echo "step_0=$last"
for n in $(seq 1 40); do
  [ "$last" = none ] && break
  changes "$((x1 - x0 + 1))x$((y1 - y0 + 1))+${x0}+${y0}" xdotool key Down
  now=$(wash)
  echo "step_$n=$now"
  if [ "$now" = "$last" ]; then same=$((same + 1)); else same=0; fi
  last=$now
  [ $same -ge 4 ] && break
done
window_shot tall-list-scrolled
stop_drav
echo "done=yes"
