#!/bin/bash
# The Drive's workflow card in the real window, with the pane area split in two: a click on
# a workflow row opens the card. Compares the window before and after it opened and prints how
# many pixels changed in each pane (left=, right=), and right of the tools panel outside both
# (outside=: the dividers, the title bar).
set -u
DRAV=$1
OUT=$2
data="${XDG_DATA_HOME:+$XDG_DATA_HOME/drav}"
data="${data:-${APPDATA:+$APPDATA/drav}}"
data="${data:-$HOME/.local/share/drav}"
mkdir -p "$data/drive/Personal"
cat > "$data/drive/Personal/Deploy site.workflow.json" <<'EOF'
{"name": "Deploy site", "description": "Build the site and copy it to the web server over SSH",
 "command": "rsync -av --delete ./public/ {host}:/var/www/{site}/"}
EOF
. "$(dirname "$0")/../../support/start_drav.sh"
. "$(dirname "$0")/steady_input.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
eval "$(xdotool getwindowgeometry --shell "$win")"
# eye_shot NAME: a shot only for a look by eye, taken when SHOT_DIR names a folder for it.
eye_shot() { [ -z "${SHOT_DIR:-}" ] || import -window root "$SHOT_DIR/$1.png" 2>/dev/null; }
# Dividers are 1-point columns of (30, 30, 30) down the pane area: the tools panel's edge, then
# the split's.
dividers() {
  "$TOOLS/xpixels" vruns "$((WIDTH - 300))x400+$((X + 300))+$((Y + 100))" 390 30 30 30 | awk '{print $3}' | sort -n | uniq
}
# The workflow's row shows "$_" in green; its pixels' middle is the row's.
green() { "$TOOLS/xpixels" range "280x500+$((X + 250))+$((Y + 100))" 100 200 150 255 40 130; }
# Split right; the prompt that has the keys then opens the Drive tab.
xdotool key ctrl+shift+d
await 30 '[ "$(dividers | wc -l)" -ge 1 ]' || echo "split=no"
xdotool type --delay 40 '/prompts'
xdotool key Return
await 60 '[ "$(green | cut -d" " -f1)" -gt 5 ]' || echo "drive=no"
await 30 '[ "$(dividers | wc -l)" -ge 2 ]' || echo "dividers=no"
read -r d1 d2 <<<"$(dividers | tr '\n' ' ')"
echo "dividers=$d1 $d2"
read -r _ gx gy <<<"$(green)"
# The pointer rests in the panel's empty lower part, where nothing hovers.
rest_x=$((X + 400)) rest_y=$((Y + HEIGHT - 60))
xdotool mousemove $rest_x $rest_y
panes="$((X + WIDTH - d1 - 1))x$((HEIGHT - 36))+$((d1 + 1))+$((Y + 36))"
# The left pane's own pixels, to know when the row's hover card (which reaches over it) is gone.
left="$((d2 - d1 - 1))x$((HEIGHT - 36))+$((d1 + 1))+$((Y + 36))"
wait_settled "$panes" 2
left_before=$(area_hash "$left")
window_shot card_before
# The row fills under the pointer; the card's command box is (17, 17, 17).
card_shown() {
  local n
  read -r n _ <<<"$("$TOOLS/xpixels" count "$panes" 17 17 17)"
  [ "${n:-0}" -gt 2000 ]
}
hover_and_press $((X + 330)) "$gy" "60x10+$((X + 340))+$((gy - 5))" || true
await 30 card_shown || echo "card=no"
# Back to rest: the row's hover card goes, the workflow card stays. A card that reaches into
# the left pane keeps it from ever looking as before; the wait then ends at its limit.
xdotool mousemove $rest_x $rest_y
await 30 '[ "$(area_hash "$left")" = "$left_before" ]' || echo "left_as_before=no"
wait_settled "$panes" 2
window_shot card_after
eye_shot card_open
python3 - "$OUT/card_before.rgb" "$OUT/card_after.rgb" "$WIDTH" "$HEIGHT" $((d1 - X)) $((d2 - X)) <<'PY'
import sys
a = open(sys.argv[1], 'rb').read()
b = open(sys.argv[2], 'rb').read()
w, h, d1, d2 = (int(v) for v in sys.argv[3:7])
top = 36  # the pane area starts under the title bar
counts = {'left': 0, 'right': 0, 'outside': 0}
for y in range(h):
    row = y * w * 3
    for x in range(d1 + 1, w):
        i = row + x * 3
        if a[i:i + 3] == b[i:i + 3]:
            continue
        if y >= top and d1 < x < d2:
            counts['left'] += 1
        elif y >= top and x > d2:
            counts['right'] += 1
        else:
            counts['outside'] += 1
for k, v in counts.items():
    print(f"{k}={v}")
PY
close_by_button || kill -9 $PID
kill $WM 2>/dev/null
