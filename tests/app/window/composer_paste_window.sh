#!/bin/bash
# Pastes a clipboard of three lines (xclip, Ctrl+V) into the agent composer in the real window,
# signed in to the fake relay: reads the text rows the composer's box shows, then Enter sends
# them (RELAY_LOG is the relay's log, where the turn arrives). Prints rows=N, widths=W,W,W (each
# row's ink width) and sent=yes.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
. "$(dirname "$0")/prompt_pixels.sh"
start_drav "$DRAV" "$OUT" '{"font_size":15}'
eval "$(xdotool getwindowgeometry --shell "$win")"
WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
wait_prompt_box || echo "prompt_box=no"
# The composer's box: its fill (22,22,22) in the window's lower half.
box() { runs_box "${WW}x$((WH / 2))+${WX}+$((WY + WH / 2))" "22 22 22"; }
# The box's text rows: pixels of the text's colour (every channel at least 200; the caret is pink
# and the placeholder faint) in the box's left part, split where a pixel row holds none.
text_rows() {
  local x0 y0 x1 y1
  read -r x0 y0 x1 y1 <<<"$(box)"
  [ "$x0" = none ] && { echo "0 -"; return; }
  xpixels dump "$(((x1 - x0) * 2 / 3))x$((y1 - y0 - 2))+$((x0 + 4))+$((y0 + 1))" 200 |
    awk '$3 >= 200 && $4 >= 200 && $5 >= 200 { seen[$2] = 1; if (!($2 in lo) || $1 < lo[$2]) lo[$2] = $1
        if (!($2 in hi) || $1 > hi[$2]) hi[$2] = $1 }
      END {
        rows = 0; out = ""; last = -10
        for (y in seen) ys[++k] = y + 0
        for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++) if (ys[j] < ys[i]) { t = ys[i]; ys[i] = ys[j]; ys[j] = t }
        for (i = 1; i <= k; i++) {
          y = ys[i]
          if (y > last + 1) { if (rows) out = out (rows > 1 ? "," : "") (h - l + 1); rows++; l = lo[y]; h = hi[y] }
          if (lo[y] < l) l = lo[y]
          if (hi[y] > h) h = hi[y]
          last = y
        }
        if (rows) out = out (rows > 1 ? "," : "") (h - l + 1)
        print rows " " (rows ? out : "-")
      }'
}
read -r x0 y0 x1 y1 <<<"$(box)"
echo "box=$x0 $y0 $x1 $y1"
xdotool mousemove $(((x0 + x1) / 2)) $(((y0 + y1) / 2))
sleep 0.3
xdotool click 1
printf '%s' $'echo the first pasted line done\necho two done\necho the third pasted line, the longest of all done' | xclip -selection clipboard -i
await 10 '[ "$(xclip -o -selection clipboard 2>/dev/null | wc -l)" = 2 ]' || echo "offered=no"
xdotool key ctrl+v
await 20 '[ "$(text_rows | cut -d" " -f1)" = 3 ]'
seen=$(text_rows)
window_shot composer-pasted
echo "rows=${seen%% *}"
echo "widths=${seen#* }"
xdotool key Return
wait_for_relay "the longest of all done" && echo "sent=yes"
stop_drav
echo "done=yes"
