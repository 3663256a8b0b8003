#!/bin/bash
# The review panel's title row in the smallest window (560 by 400): the chord opens the panel on
# a repository with a Makefile, the language bar's button starts clangd, and once its label
# ("● clangd", in the success green) shows, the row is read: the Refresh button's box (its
# outline) and the label's green pixels. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
work="$HOME/work"
mkdir -p "$work"
(cd "$work" && printf 'one\n' > a.txt && printf 'all:\n' > Makefile && git init -q -b main && git add -A &&
  git -c user.email=a@b -c user.name=t commit -q -m first && printf 'two\n' > a.txt)
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
shrink_to_minimum || { stop_drav; exit 1; }
echo "size=${WIDTH}x${HEIGHT}"
# The panel's language bar lies along the window's foot; it comes with the panel.
bar_area="${WIDTH}x30+${X}+$((Y + HEIGHT - 30))"
changes "$bar_area" xdotool key --window "$win" ctrl+shift+equal
wait_settled "$bar_area" 2
window_shot review_open
# Its button ("Enable language tools") ends 12 inside the panel's right edge.
click $((X + WIDTH - 12 - 40)) $((Y + HEIGHT - 15))
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
# The title row: under the title bar, the panel's half of the window.
title_area="$((WIDTH / 2))x34+$((X + WIDTH / 2))+$((Y + 35))"
# clangd can take most of a minute to answer on a loaded machine.
label=no
end=$((SECONDS + 60))
while [ "$SECONDS" -lt "$end" ]; do
  [ "$(xpixels range "$title_area" 140 215 215 255 80 150 | cut -d' ' -f1)" -gt 0 ] && { label=yes; break; }
  sleep 0.2
done
echo "label=$label"
wait_settled "$title_area" 2
window_shot review_label
python3 - "$OUT/review_label.rgb" "$WIDTH" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
w = int(sys.argv[2])
px = lambda x, y: d[(y * w + x) * 3:(y * w + x) * 3 + 3]
rows = range(36, 70)
# The panel buttons' outline (the toolkit's border colour in the dark theme); in the title row
# only Refresh has a box. Its top and bottom are the rows that hold a run of it 40 to 150 long
# (no label reaches them); its sides, past the rounded corners, the columns just beyond those
# runs' ends that hold it on 4 rows or more (a label drawn over a side leaves no more).
edge = bytes([30, 30, 30])
def runs(y):
    out, start = [], None
    for x in range(w // 2, w + 1):
        on = x < w and px(x, y) == edge
        if on and start is None:
            start = x
        if not on and start is not None:
            out.append((start, x - 1)); start = None
    return [r for r in out if 40 <= r[1] - r[0] + 1 <= 150]
lines = [(y, runs(y)[0]) for y in rows if runs(y)]
if not lines:
    print("refresh_box=none"); sys.exit()
top, bottom = lines[0][0], lines[-1][0]
x0, x1 = lines[0][1]
side = lambda x: sum(px(x, y) == edge for y in range(top, bottom + 1)) >= 4
left = min([x for x in range(x0 - 8, x0 + 1) if side(x)], default=x0)
right = max([x for x in range(x1, x1 + 9) if side(x)], default=x1)
print(f"refresh_box={left} {top} {right} {bottom}")
# The label's pixels, its anti-aliased edges included: green well above red and blue.
def green(x, y):
    r, g, b = px(x, y)
    return g - b > 30 and g - r > 10
label = [(x, y) for y in rows for x in range(w // 2, w) if green(x, y)]
print(f"label_pixels={len(label)}")
if label:
    print(f"label_right={max(x for x, _ in label)}")
print(f"label_in_box={sum(left <= x <= right and top <= y <= bottom for x, y in label)}")
PY
stop_drav
