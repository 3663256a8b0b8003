#!/bin/bash
# The Drive row's hover card in the real window, with the pane area split in two: the pointer
# rests on a workflow's row. Compares the window before and after the card showed and prints
# how many pixels changed in the left pane (left=), the one the card lies over, and beyond it
# (beyond=: the split's divider, the right pane, the title bar), with the changed box in the
# left pane (box=X0 Y0 X1 Y1, inclusive), the dividers (dividers=D1 D2) and the hovered row's
# top (row_top=, where its hover fill starts in the panel), all from the window's corner.
set -u
DRAV=$1
OUT=$2
data="${XDG_DATA_HOME:+$XDG_DATA_HOME/drav}"
data="${data:-${APPDATA:+$APPDATA/drav}}"
data="${data:-$HOME/.local/share/drav}"
mkdir -p "$data/drive/Personal"
# A command long enough to wrap over several lines of a 308-point card.
cat > "$data/drive/Personal/Deploy site.workflow.json" <<'EOF'
{"name": "Deploy site", "description": "Build the site and copy it to the web server over SSH",
 "command": "rsync -av --delete --exclude .git --exclude node_modules ./public/ {host}:/var/www/{site}/ && ssh {host} systemctl reload nginx"}
EOF
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
eval "$(xdotool getwindowgeometry --shell "$win")"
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
echo "dividers=$((d1 - X)) $((d2 - X))"
read -r _ gx gy <<<"$(green)"
# The pointer rests in the panel's empty lower part, where nothing hovers.
xdotool mousemove $((X + 400)) $((Y + HEIGHT - 60))
left="$((d2 - d1 - 1))x$((HEIGHT - 36))+$((d1 + 1))+$((Y + 36))"
wait_settled "${WIDTH}x${HEIGHT}+${X}+${Y}" 2
left_before=$(area_hash "$left")
window_shot hover_before
# Resting on the row's name, right of its icon, shows the card over the left pane.
xdotool mousemove $((X + 360)) "$gy"
await 30 '[ "$(area_hash "$left")" != "$left_before" ]' || echo "card=no"
wait_settled "${WIDTH}x${HEIGHT}+${X}+${Y}" 2
window_shot hover_after
python3 - "$OUT/hover_before.rgb" "$OUT/hover_after.rgb" "$WIDTH" "$HEIGHT" $((d1 - X)) $((d2 - X)) <<'PY'
import sys
a = open(sys.argv[1], 'rb').read()
b = open(sys.argv[2], 'rb').read()
w, h, d1, d2 = (int(v) for v in sys.argv[3:7])
top = 36  # the pane area starts under the title bar
left = beyond = 0
box = [w, h, -1, -1]
for y in range(h):
    row = y * w * 3
    for x in range(d1 + 1, w):
        i = row + x * 3
        if a[i:i + 3] == b[i:i + 3]:
            continue
        if y >= top and d1 < x < d2:
            left += 1
            box = [min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)]
        else:
            beyond += 1
print(f"left={left}")
print(f"beyond={beyond}")
print("box=%d %d %d %d" % tuple(box))
# The row's hover fill, read 100 left of the panel's edge, past the row's name.
x = d1 - 100
print("row_top=%d" % next((y for y in range(top, h) if a[(y * w + x) * 3:(y * w + x) * 3 + 3] != b[(y * w + x) * 3:(y * w + x) * 3 + 3]), -1))
PY
close_by_button || kill -9 $PID
kill $WM 2>/dev/null
