#!/bin/bash
# The tab list in the smallest window (560 by 400) for a terminal pane whose repository is on a
# 120-character branch of wide capitals: the pane's card, its outline found on the shot, and the
# text pixels on and past its right edge. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
work="$HOME/work"
mkdir -p "$work"
branch=$(python3 -c 'print(("feature/" + "WIDE-MEMO-" * 12)[:120])')
(cd "$work" && printf 'one\n' > a.txt && git init -q -b main && git add -A &&
  git -c user.email=a@b -c user.name=t commit -q -m first && git checkout -q -b "$branch")
echo "branch_length=$(git -C "$work" branch --show-current | tr -d '\n' | wc -c)"
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
shrink_to_minimum || { stop_drav; exit 1; }
echo "size=${WIDTH}x${HEIGHT}"
# The pointer off the tab list: a hovered card cuts its lines shorter.
xdotool mousemove $((X + WIDTH - 100)) $((Y + HEIGHT / 2))
# The card's third line (the branch, once git has told it) lies about 45 below the card's top,
# which sits under the filter row; the list is 200 wide.
list_area="200x$((HEIGHT - 35))+${X}+$((Y + 35))"
branch_area="150x14+$((X + 50))+$((Y + 111))"
wait_until '[ "$(xpixels dump "$branch_area" 90 | wc -l)" -gt 20 ]' || echo "branch_line=no"
wait_settled "$list_area" 2
window_shot sidebar
python3 - "$OUT/sidebar.rgb" "$WIDTH" "$HEIGHT" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
w, h = int(sys.argv[2]), int(sys.argv[3])
px = lambda x, y: d[(y * w + x) * 3:(y * w + x) * 3 + 3]
# The focused pane's card: its fill (50 50 50) inside an outline (81 81 81), in the list's
# first 200 columns under the title bar.
fill, edge = bytes([50, 50, 50]), bytes([81, 81, 81])
cells = [(x, y) for y in range(35, h) for x in range(200) if px(x, y) == fill]
if not cells:
    print("card=none"); sys.exit()
top, bottom = min(y for _, y in cells), max(y for _, y in cells)
mid = (top + bottom) // 2
edges = [x for x in range(200) if px(x, mid) == edge]
left, right = min(edges), max(edges)
print(f"card={left} {top} {right} {bottom}")
# Text: any pixel brighter than the card's fill and outline inside the card's rows, from its
# right outline to 12 past it (the list's own background, 17 17 17, there).
bright = lambda x, y: max(px(x, y)) > 90
print(f"past_right_edge={sum(bright(x, y) for y in range(top, bottom + 1) for x in range(right, min(right + 13, w)))}")
# The branch line reaches the card's last quarter: the name was long enough to need the cut.
line = [x for y in range(top + 38, bottom) for x in range(left, right) if bright(x, y)]
print(f"branch_line_right={max(line) if line else -1}")
PY
stop_drav
