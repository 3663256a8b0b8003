#!/bin/bash
# The review panel's summary row at the window's default size, where the panel is narrower
# than the row's parts: the change counts (green "+N", red "-N") must not be painted over the
# base button. Prints the counts' pixels found inside the button.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
eval "$(xdotool getwindowgeometry --shell "$win")"
echo "width=$WIDTH"
xdotool key --window "$win" ctrl+shift+equal
sleep 3
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUT/review-summary.png"
convert "$OUT/review-summary.png" -depth 8 rgb:"$OUT/review-summary.rgb" 2>/dev/null
# From the right edge: Discard all (110 wide, 16 in), Commit (86), and the base button, 7 points
# a byte of "Uncommitted changes" plus 40, each 8 apart. The row is centred 57 below the
# panel's top, which is the title bar's bottom edge.
python3 - "$OUT/review-summary.rgb" "$WIDTH" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
w = int(sys.argv[2])
right = w - 16 - 110 - 8 - 86 - 8
left = right - (7 * len("Uncommitted changes") + 40)
cy = 35 + 57
def count(test):
    n = 0
    for y in range(cy - 12, cy + 12):
        for x in range(max(left, 0), right):
            i = (y * w + x) * 3
            n += test(*d[i:i + 3])
    return n
green = count(lambda r, g, b: g > 180 and r < 200 and b < 150 and g - b > 80)
red = count(lambda r, g, b: r > 180 and g < 120 and b < 120)
print(f"counts_under_button={green + red}")
# The button's own label is there: light pixels of "Uncommitted changes".
print(f"label_pixels={count(lambda r, g, b: min(r, g, b) > 150)}")
PY
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
