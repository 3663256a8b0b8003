#!/bin/bash
# The review panel's file editor reached by clicks and keys in the real window: the card's open
# button, typing into the editor and Ctrl+S. The file on disk is checked by the test.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
eval "$(xdotool getwindowgeometry --shell "$win")"
. "$(dirname "$0")/../../support/review_panel.sh"
# panel_count R G B: as count, of the screen itself (no shot), in the panel's half of the window.
panel_count() { xpixels count "$((WIDTH - WIDTH / 2))x${HEIGHT}+$((X + WIDTH / 2))+${Y}" "$1" "$2" "$3" | cut -d' ' -f1; }
# eye_shot NAME: a shot only for a look by eye, taken when SHOT_DIR names a folder for it.
eye_shot() { [ -z "${SHOT_DIR:-}" ] || import -window root "$SHOT_DIR/$1.png" 2>/dev/null; }
# Saturated pixels of the code column of the card's rows (from 72 points inside the panel's
# left edge, 138 under its top, five rows): the row tints, plain text and the gutter have none.
coloured_code() {
  python3 - "$OUT/$1.rgb" "$WIDTH" "$2" "$3" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
w = int(sys.argv[2]); left = int(sys.argv[3]); top = int(sys.argv[4])
n = 0
for y in range(top, top + 5 * 21):
    for x in range(left, w - 30):
        i = (y * w + x) * 3
        r, g, b = d[i], d[i + 1], d[i + 2]
        n += max(r, g, b) - min(r, g, b) > 70
print(n)
PY
}
sleep 1
echo "title_before=$(xdotool getwindowname "$win")"
xdotool key --window "$win" ctrl+shift+equal
wait_for '[ "$(panel_count 14 43 28)" -gt 100 ]'
echo "added_row=$(panel_count 14 43 28)"
shot card
# The panel's left edge: where the panel's fill ends, found from the right in the gap between
# the header and the card.
PANEL_LEFT=$(python3 - "$OUT/card.rgb" "$WIDTH" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read(); w = int(sys.argv[2])
y = 35 + 81 + 5
row = [d[(y * w + x) * 3:(y * w + x) * 3 + 3] for x in range(w)]
fill = row[w - 5]
x = w - 5
while x > 0 and row[x - 1] == fill:
    x -= 1
print(x)
PY
)
wait_for '[ "$(shot coloured; coloured_code coloured $((PANEL_LEFT + 72)) $((TOP + 138)))" -gt 40 ]'
echo "coloured=$(coloured_code coloured $((PANEL_LEFT + 72)) $((TOP + 138)))"
# The card's open button: 20 points inside the card, whose right edge is 12 inside the panel's;
# the header's middle is 16 under the card's top (81 + 10 + 12 under the panel's).
click_at $((WIDTH - 12 - 20)) $((TOP + 81 + 22 + 16))
# The editor names the window (up to ten seconds), and is given a moment to take the keys.
for _ in $(seq 1 100); do [ "$(xdotool getwindowname "$win")" = "Code Review" ] && break; sleep 0.1; done
echo "title_editing=$(xdotool getwindowname "$win")"
sleep 0.5
eye_shot editor_open
xdotool type --window "$win" --delay 40 "// edited"
xdotool key --window "$win" Return
sleep 0.5
xdotool key --window "$win" ctrl+s
wait_for 'head -1 "$HOME/work/src/main.rs" | grep -qx "// edited"'
echo "saved=$?"
eye_shot saved
close_by_button || kill -9 $PID
kill $WM 2>/dev/null
