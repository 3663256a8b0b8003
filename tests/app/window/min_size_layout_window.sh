#!/bin/bash
# The window at its minimum size (560 by 400): the review panel's base button and language
# bar, and the Drive tab's hover card. Shots are read with ImageMagick, python and tesseract.
# Prints key=value lines.
set -u
DRAV=$1
OUT=$2
work="$HOME/work"
mkdir -p "$work"
(cd "$work" && printf 'one\n' > a.txt && git init -q -b main && git add -A &&
  git -c user.email=a@b -c user.name=t commit -q -m first && printf 'two\n' > a.txt)
data="${XDG_DATA_HOME:+$XDG_DATA_HOME/drav}"
data="${data:-$HOME/.local/share/drav}"
mkdir -p "$data/drive/Personal"
printf 'hello\n' > "$data/drive/Personal/wombat.notebook.md"
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
# Asked for less, the window keeps its minimum.
xdotool windowsize "$win" 300 200
sleep 1
eval "$(xdotool getwindowgeometry --shell "$win")"
echo "size=${WIDTH}x${HEIGHT}"
shot() {
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUT/$1.png"
  convert "$OUT/$1.png" -depth 8 rgb:"$OUT/$1.rgb" 2>/dev/null
}
# pink_in NAME X0 Y0 X1 Y1: pixels of the attention pink (text edges included) in the box.
pink_in() {
  python3 - "$OUT/$1.rgb" "$WIDTH" "${@:2}" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
w = int(sys.argv[2])
x0, y0, x1, y1 = (int(float(v)) for v in sys.argv[3:7])
n = 0
for y in range(max(y0, 0), y1):
    for x in range(max(x0, 0), min(x1, w)):
        r, g, b = d[(y * w + x) * 3:(y * w + x) * 3 + 3]
        n += r > 110 and r - g > 50 and b > 60
print(n)
PY
}
# The review panel, with the file's change: its summary row 57 below the title bar's foot. The
# panel takes the 360 points right of the tab list. Read once the row has come and holds still;
# read again (a few times at most) while it does not say what it should yet.
summary_area="360x30+$((X + WIDTH - 360))+$((Y + 35 + 57 - 15))"
changes "$summary_area" xdotool key --window "$win" ctrl+shift+equal
for _ in 1 2 3 4 5; do
  wait_settled "$summary_area" 2
  shot review
  convert "$OUT/review.png" -crop "360x30+$((WIDTH - 360))+$((35 + 57 - 15))" +repage -resize 300% \
    "$OUT/review_summary.png" 2>/dev/null
  summary_text=$(ocr "$OUT/review_summary.png" - --psm 7 2>/dev/null | tr '\n' ' ')
  [[ "$summary_text" == *Uncommitted* ]] && break
done
echo "summary_text=$summary_text"
# The language bar's button, 12 inside the panel's right edge on the 30-point bar at the foot:
# "Enable " and the label, 6.6 points a byte plus 24. No marker here, so its click leaves the
# pink no-server message and "Retry language tools".
xdotool mousemove --window "$win" $((WIDTH - 12 - 40)) $((HEIGHT - 15))
sleep 0.3
xdotool click 1
# The message comes in the pink; then, the pointer moved off the button, the bar holds still.
bar_area="${WIDTH}x30+${X}+$((Y + HEIGHT - 30))"
pink_on_bar() { xpixels dump "$bar_area" 111 | awk '$3 > 110 && $3 - $4 > 50 && $5 > 60 { n++ } END { print n + 0 }'; }
wait_until '[ "$(pink_on_bar)" -gt 20 ]'
xdotool mousemove --window "$win" $((WIDTH / 2)) $((HEIGHT / 2))
wait_settled "$bar_area" 2
shot retry
bw=$(python3 -c 'print(round(6.6 * len("Retry language tools") + 24))')
echo "pink_under_retry=$(pink_in retry $((WIDTH - 12 - bw)) $((HEIGHT - 26)) $((WIDTH - 12)) $((HEIGHT - 4)))"
echo "pink_in_bar=$(pink_in retry 0 $((HEIGHT - 30)) "$WIDTH" "$HEIGHT")"
xdotool key --window "$win" ctrl+shift+equal
sleep 1.5

# The Drive tab needs the tab list out of the way at this width: the title bar's first square
# hides it, the second opens the tools panel, whose fourth icon is the Drive.
xdotool mousemove --window "$win" 32 17 click 1
sleep 0.8
xdotool mousemove --window "$win" 60 17 click 1
sleep 1
xdotool mousemove --window "$win" 104 51 click 1
sleep 1
xdotool mousemove --window "$win" 400 300
sleep 1
shot drive_plain
# wombat is the second row under PERSONAL, 171 down the window. The card's frame, once it shows
# in the column the reader below looks at, and holds still.
xdotool mousemove --window "$win" 60 171
wait_until '[ "$(xpixels count "1x${HEIGHT}+$((X + 300))+${Y}" 57 57 66 | cut -d" " -f1)" -ge 2 ]'
wait_settled "${WIDTH}x100+${X}+$((Y + 130))" 2
shot drive_card
# The card's frame (the toolkit's border, 57 57 66); its text's margins inside it, and what
# changed just below it.
python3 - "$OUT/drive_plain.rgb" "$OUT/drive_card.rgb" "$WIDTH" "$HEIGHT" <<'PY'
import sys
a = open(sys.argv[1], 'rb').read(); b = open(sys.argv[2], 'rb').read()
w, h = int(sys.argv[3]), int(sys.argv[4])
edge = bytes([57, 57, 66])
px = lambda d, x, y: d[(y * w + x) * 3:(y * w + x) * 3 + 3]
rows = [y for y in range(h) if px(b, 300, y) == edge]
if len(rows) < 2:
    print("card=none"); sys.exit()
top, bottom = min(rows), max(rows)
mid = (top + bottom) // 2
cols = [x for x in range(w) if px(b, x, mid) == edge]
left, right = min(cols), max(cols)
print(f"card={left} {top} {right} {bottom}")
text = [(x, y) for y in range(top + 1, bottom) for x in range(left + 1, right) if max(px(b, x, y)) > 110]
if text:
    print(f"text_margin_left={min(x for x, _ in text) - left}")
    print(f"text_margin_bottom={bottom - max(y for _, y in text)}")
spill = 0
for y in range(bottom + 1, min(bottom + 5, h)):
    for x in range(left, right + 1):
        spill += sum(abs(px(a, x, y)[k] - px(b, x, y)[k]) for k in range(3)) > 60
print(f"card_spill={spill}")
PY
stop_drav
