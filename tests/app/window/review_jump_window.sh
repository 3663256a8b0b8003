#!/bin/bash
# The review panel's file list in the real window: five changed files of different sizes; each
# name in CHANGED FILES is clicked (the list scrolled back into view with the wheel first) and
# the card at the top of the view is read. Then the summary row of the panel beside the pane.
# Prints key=value lines: name_N (the clicked row's text), card_N (the path in the band at the
# view's top) and band_N (the band's top row), summary (the text left of the base button).
set -u
DRAV=$1
OUT=$2
work="$HOME/work"
mkdir -p "$work"
(cd "$work" && seq 1 30 > alpha.c && printf 'one\ntwo\n' > delta.py && git init -q -b master && git add -A &&
  git -c user.email=a@b -c user.name=t commit -q -m first &&
  seq 1 30 | sed 's/^\(1.\)$/\1 changed/' > alpha.c && printf 'bravo\n' > bravo.txt && git add bravo.txt &&
  printf 'one\ntwo\nthree\nfour\n' > charlie.md && printf 'one\n2\n' > delta.py && printf 'echo\n' > echo.txt)
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
eval "$(xdotool getwindowgeometry --shell "$win")"
# The panel's left edge: the first column of the right half in the panel's fill.
. "$(dirname "$0")/../../support/review_panel.sh"
xdotool key --window "$win" ctrl+shift+equal
# The body starts under the header's line (the title bar, then 81 points of header).
BODY=$((TOP + 81))
# The list's first row, once the cards have come: rows 34 apart after the list header.
row_y() { echo $((BODY + 10 + 12 + 24 + 10 + 34 * $1 + 12)); }
wait_for '[ "$(xpixels count "$((WIDTH / 2))x$((HEIGHT - BODY - 40))+$((X + WIDTH / 2))+$((Y + BODY))" 14 43 28 | cut -d" " -f1)" -gt 300 ]'
wait_settled "$((WIDTH / 2))x$((HEIGHT - TOP))+$((X + WIDTH / 2))+$((Y + TOP))" 2
window_shot open
left=$(python3 - "$OUT/open.rgb" "$WIDTH" "$BODY" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
w, y = int(sys.argv[2]), int(sys.argv[3]) + 4
# The panel's border line: the first column right of the middle in the border colour.
for x in range(w // 3, w):
    if d[(y * w + x) * 3:(y * w + x) * 3 + 3] == bytes([30, 30, 30]):
        print(x); break
else:
    print(w // 2)
PY
)
echo "panel_left=$left"
# read_text NAME W H X Y: tesseract's line in that part of shot NAME, scaled up.
read_text() {
  convert "$OUT/$1.png" -crop "$2x$3+$4+$5" +repage -resize 400% -colorspace Gray -negate "$OUT/$1_crop.png" 2>/dev/null
  ocr "$OUT/$1_crop.png" - --psm 7 2>/dev/null | tr -d ' \n\f'
}
# band_top NAME: the first row under the body's top that the card header's fill spans.
band_top() {
  python3 - "$OUT/$1.rgb" "$WIDTH" "$left" "$BODY" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
w, left, body = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
for y in range(body, body + 200):
    n = sum(d[(y * w + x) * 3:(y * w + x) * 3 + 3] == bytes([24, 24, 24]) for x in range(left, w))
    if n > (w - left) // 3:
        print(y); break
else:
    print(-1)
PY
}
for i in 2 4 0 3 1; do
  # The list back in view: wheel notches up over the panel until more of them move nothing.
  body_area="$((WIDTH - left))x$((HEIGHT - BODY))+$((X + left))+$((Y + BODY))"
  xdotool mousemove $((X + left + 100)) $((Y + BODY + 150))
  for _ in $(seq 1 10); do
    was=$(area_hash "$body_area")
    xdotool click --repeat 10 --delay 30 4
    wait_settled "$body_area" 2
    [ "$(area_hash "$body_area")" = "$was" ] && break
  done
  window_shot "list_$i"
  echo "name_$i=$(read_text "list_$i" 200 24 $((left + 24)) $(($(row_y $i) - 12)))"
  click_at $((left + 150)) "$(row_y $i)"
  # The pointer off the panel, so no hover is in the shot.
  xdotool mousemove $((X + 100)) $((Y + HEIGHT - 60))
  wait_settled "$body_area" 2
  window_shot "jump_$i"
  echo "band_$i=$(band_top "jump_$i")"
  echo "card_$i=$(read_text "jump_$i" 200 30 $((left + 36)) "$BODY")"
done
# The summary row: from the panel's margin to the base button.
echo "summary=$(read_text open 42 26 $((left + 8)) $((TOP + 57 - 13)))"
stop_drav
