#!/bin/bash
# The model panel in the real window: a click on the composer's model chip opens the panel
# above the composer (its dark fill fills a column of the pane), and Escape closes it.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{}'
eval "$(xdotool getwindowgeometry --shell "$win")"
WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
PX=$((WX + 400))
# The prompt box (22 22 22) shows once the pane is drawn.
for _ in $(seq 1 50); do [ "$(rows_of $((WX + WW / 2)) '22 22 22')" -gt 20 ] && break; sleep 0.2; done
before=$(rows_of $PX '29 29 29')
echo "panel_rows_before=$before"
# The chip row lies under the prompt box: find the lowest run of the prompt box's fill in the
# pane's middle column; the chips row starts below it.
box_bottom=$(import -window root -crop "1x${WH}+$((WX + WW / 2))+${WY}" +repage -depth 8 txt:- 2>/dev/null |
  awk -F'[:,() ]+' 'NR > 1 && ($3 " " $4 " " $5) == "22 22 22" { y = $2 } END { print y + 0 }')
echo "prompt_box_bottom=$box_bottom"
# The box's left edge (12 points into the pane) along a row inside it; the chip starts there.
box_left=$(import -window root -crop "${WW}x1+${WX}+$((WY + box_bottom - 10))" +repage -depth 8 txt:- 2>/dev/null |
  awk -F'[:,() ]+' 'NR > 1 && ($3 " " $4 " " $5) == "22 22 22" { print $1; exit }')
echo "prompt_box_left=$box_left"
# Waits up to 4 s for the panel's fill rows to satisfy the test (e.g. "-gt 150"); yes or no.
wait_panel() {
  for _ in $(seq 1 20); do
    sleep 0.2
    [ "$(rows_of $PX '29 29 29')" $1 $2 ] && { echo yes; return; }
  done
  echo no
}
# The model chip ends the right-hand group's small chips (attach, dictation, send), so 100
# points in from the pane's right edge lies on it with or without the dictation chip.
xdotool mousemove $((WX + WW - 100)) $((WY + box_bottom + 22)) click 1
echo "opened=$(wait_panel -gt 150)"
import -window root "$OUT/model-panel-open.png" 2>/dev/null
echo "panel_rows_open=$(rows_of $PX '29 29 29')"
xdotool key Escape
echo "closed=$(wait_panel -lt 20)"
import -window root "$OUT/model-panel-closed.png" 2>/dev/null
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
