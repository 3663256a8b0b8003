#!/bin/bash
# A feature card in the real window: the pointer rests on the composer's attach chip, and
# after the dwell the "Attach images" card shows above it; moving away takes it down.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{}'
eval "$(xdotool getwindowgeometry --shell "$win")"
WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
# The attach chip is the row's rightmost chip: 16 in from the composer's right edge, 20 wide.
CX=$((WX + WW - 26))
CY=$((WY + WH - ${CHIP_FROM_BOTTOM:-54}))
# Pixels of the card's title colour (230,230,230) in the band above the chip.
# Read straight off the screen, so each reading is taken when it is asked for.
titles() {
  xpixels dump "320x130+$((CX - 300))+$((CY - 150))" 225 |
    awk '$3 >= 225 && $4 >= 225 && $5 >= 225 { n++ } END { print n + 0 }'
}
# The card's fill (17,17,17) at a point inside it, left of the chip.
fill_at() { xpixels at $((CX - 150)) $((CY - 30)) | tr ' ' ,; }
sleep 1
xdotool mousemove $((WX + 200)) $((WY + 200))
sleep 0.5
before=$(titles)
echo "before=$before"
xdotool mousemove "$CX" "$CY"
sleep 0.2
echo "early=$(titles)"
# The card comes after the dwell, in the next frame the window draws; a loaded machine draws it
# later, so the wait is for the card itself.
wait_until '[ "$(titles)" -gt $((before + 30)) ]' 300
import -window root "$OUT/feature-card.png" 2>/dev/null
echo "after=$(titles)"
echo "fill=$(fill_at)"
xdotool mousemove $((WX + 200)) $((WY + 200))
wait_until '[ "$(titles)" -le $((before + 5)) ]' 300
echo "gone=$(titles)"
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
