# Sourced by the real-window scripts that look at the Drive tab beside a split pane area.

# drive_personal: the Drive's Personal folder in the user's data folder, made when missing.
drive_personal() {
  local data="${XDG_DATA_HOME:+$XDG_DATA_HOME/drav}"
  data="${data:-${APPDATA:+$APPDATA/drav}}"
  data="${data:-$HOME/.local/share/drav}"
  mkdir -p "$data/drive/Personal"
  echo "$data/drive/Personal"
}

# After start_drav (and window geometry in X Y WIDTH HEIGHT):
# Dividers are 1-point columns of (30, 30, 30) down the pane area: the tools panel's edge, then
# the split's.
dividers() {
  "$TOOLS/xpixels" vruns "$((WIDTH - 300))x400+$((X + 300))+$((Y + 100))" 390 30 30 30 | awk '{print $3}' | sort -n | uniq
}
# The workflow's row shows "$_" in green; its pixels' middle is the row's.
green() { "$TOOLS/xpixels" range "280x500+$((X + 250))+$((Y + 100))" 100 200 150 255 40 130; }

# split_with_drive: splits the pane area right; the prompt that has the keys then opens the
# Drive tab. Leaves the dividers' x in d1 d2 and the workflow row's middle in gx gy, screen
# coordinates; prints dividers=D1 D2 from the window's corner.
split_with_drive() {
  xdotool key ctrl+shift+d
  await 30 '[ "$(dividers | wc -l)" -ge 1 ]' || echo "split=no"
  xdotool type --delay 40 '/prompts'
  xdotool key Return
  await 60 '[ "$(green | cut -d" " -f1)" -gt 5 ]' || echo "drive=no"
  await 30 '[ "$(dividers | wc -l)" -ge 2 ]' || echo "dividers=no"
  read -r d1 d2 <<<"$(dividers | tr '\n' ' ')"
  echo "dividers=$((d1 - X)) $((d2 - X))"
  read -r _ gx gy <<<"$(green)"
}

# pane_changes BEFORE AFTER: compares two window_shots right of the tools panel and prints how
# many pixels changed in each pane (left=, right=) and outside both (outside=: the dividers,
# the title bar), the box of those in the left pane (box=X0 Y0 X1 Y1, inclusive, -1s for none)
# and where the changes start down the panel 100 left of its edge, past a row's name
# (row_top=: a row's hover fill), all from the window's corner.
pane_changes() {
  python3 - "$OUT/$1.rgb" "$OUT/$2.rgb" "$WIDTH" "$HEIGHT" $((d1 - X)) $((d2 - X)) <<'PY'
import sys
a = open(sys.argv[1], 'rb').read()
b = open(sys.argv[2], 'rb').read()
w, h, d1, d2 = (int(v) for v in sys.argv[3:7])
top = 36  # the pane area starts under the title bar
changed = lambda x, y: a[(y * w + x) * 3:(y * w + x) * 3 + 3] != b[(y * w + x) * 3:(y * w + x) * 3 + 3]
counts = {'left': 0, 'right': 0, 'outside': 0}
box = [w, h, -1, -1]
for y in range(h):
    for x in range(d1 + 1, w):
        if not changed(x, y):
            continue
        if y >= top and d1 < x < d2:
            counts['left'] += 1
            box = [min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)]
        elif y >= top and x > d2:
            counts['right'] += 1
        else:
            counts['outside'] += 1
for k, v in counts.items():
    print(f"{k}={v}")
print("box=%d %d %d %d" % (tuple(box) if box[2] >= 0 else (-1, -1, -1, -1)))
print("row_top=%d" % next((y for y in range(top, h) if changed(d1 - 100, y)), -1))
PY
}
