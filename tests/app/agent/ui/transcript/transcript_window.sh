#!/bin/bash
# A saved conversation opened in the real window by the user's keys (Escape to the shell, "/"
# and the title in the conversation picker, Enter); then "Copy response" under the last reply
# and "Copy path" on the PDF card are clicked, each time the X clipboard read back.
set -u
DRAV=$1
OUT=$2
FIXTURE=$3
. "$(dirname "$0")/saved_conversation.sh"
open_at_the_shell "$DRAV" "$OUT" "$FIXTURE"
# "/conversations" from the shell prompt's slash menu opens the conversation picker.
xdotool type --delay 40 "/conversations"
sleep 0.5
xdotool key Return
sleep 1
xdotool type --delay 40 "flaky"
sleep 1
import -window root "$OUT/picker.png" 2>/dev/null
xdotool key Return
wait_conversation_opened
# The view follows the conversation to its end: the screen is read once it holds still.
held_still() {
  local last="" now
  end=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$end" ]; do
    sleep 0.5
    now=$(area_hash 100000x100000+0+0)
    [ "$now" = "$last" ] && return 0
    last=$now
  done
  return 1
}
held_still
# The clipboard once it no longer holds the marker put there before the click, or the marker
# after a generous wait: the window takes the copy on a frame of its own.
clipboard_after() {
  local clip
  end=$((SECONDS + 30))
  while [ "$SECONDS" -lt "$end" ]; do
    # Read whole: a newline at its end stays.
    clip=$(timeout 5 xclip -o -selection clipboard 2>/dev/null | head -c 400; printf x)
    clip=${clip%x}
    [ -n "$clip" ] && [ "$clip" != none ] && break
    sleep 0.2
  done
  printf '%s' "$clip"
}
# xclip stays behind to serve the marker; its output must not hold the test's pipe open.
mark_clipboard() { printf 'none' | xclip -selection clipboard >/dev/null 2>&1; }
# The last reply's thumb-up sits 28 points in from the pane's left edge: the lowest muted
# (155,155,155) pixel of that column above the prompt box marks its row.
# The screen holds still: read directly.
pane_left=$(xpixels rows "${WW}x1+0+$((WY + 60))" 5 5 5 | awk '{ print $3; exit }')
pane_left=${pane_left:-$WX}
thumb_y=$(xpixels dump "13x$((WH - 160))+$((pane_left + 22))+$((WY + 40))" 121 |
  awk -v oy=$((WY + 40)) '$3 > 120 && $3 < 190 && $3 == $4 && $4 == $5 && (y == "" || $2 - oy > y) { y = $2 - oy } END { print y }')
echo "thumb_y=${thumb_y:-none}"
if [ -n "$thumb_y" ]; then
  cy=$((WY + 40 + thumb_y - 6))
  cx=$((pane_left + 68 + 30))
  mark_clipboard
  press_at $cx $cy
  clip=$(clipboard_after | tr '\n' '|')
  import -window root "$OUT/copied.png" 2>/dev/null
  echo "clipboard=$clip"
fi
# The PDF card: its 36-point icon tile is the first run of 30 or more rows, each with 16 or
# more pixels of the tile's colour over the card ((39,42,59) on (22,22,22)), near the pane's
# left edge. "Copy path", the action row's third button (after "View" and "Reveal in folder"),
# is 204 points right of the tile's left edge and 58 below its top. The wheel scrolls up one
# tick at a time until it shows, each tick's move of the transcript awaited before the next.
tile_at() {
  xpixels rows "120x$((WH - 200))+$pane_left+$((WY + 40))" 39 42 59 |
    awk -v ox="$pane_left" -v oy=$((WY + 40)) '{ n[$1 - oy] = $2; l[$1 - oy] = $3 - ox }
      END { for (y = 0; y < 2000; y++) if (n[y] >= 16) {
              r = 0; x = 1000; while (n[y + r] >= 16) { if (l[y + r] < x) x = l[y + r]; r++ }
              if (r >= 30) { print x, y; exit } } }'
}
# A whole tile below the pane's header, with its buttons above the prompt box.
tile_shown() {
  read -r tx ty < <(tile_at)
  [ -n "${ty:-}" ] && [ "$ty" -gt 40 ] && [ $((ty + 58)) -lt $((WH - 260)) ]
}
# A tick's move shows in the transcript's body: right of the items' left bars (a live one
# pulses), below the pane's header (a copy's toast fades there) and left of the scroll bar
# (it fades after each tick).
transcript="$((WW - (pane_left - WX) - 84))x$((WH - 240))+$((pane_left + 60))+$((WY + 80))"
xdotool mousemove $PX $((WY + WH / 3))
settled 30 'area_hash "$transcript"' >/dev/null
ticks=0
until tile_shown || [ $ticks -ge 12 ]; do
  was=$(area_hash "$transcript")
  xdotool click 4
  ticks=$((ticks + 1))
  await 30 '[ "$(area_hash "$transcript")" != "$was" ]' || { echo "tick_${ticks}_moved=no"; break; }
  settled 30 'area_hash "$transcript"' >/dev/null
done
pdf_clip=none
if tile_shown; then
  mark_clipboard
  press_at $((pane_left + tx + 204)) $((WY + 40 + ty + 58))
  pdf_clip=$(clipboard_after)
  import -window root "$OUT/pdf-copied.png" 2>/dev/null
fi
echo "pdf_clipboard=$pdf_clip"
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
