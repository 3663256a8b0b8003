#!/bin/bash
# A turn the fake relay answers, then the reply's "Select text…": in the window it opens, a
# drag, a Shift-click, Shift+arrows and a drag from a row's first letter each select part of
# the reply, which Ctrl+C copies, and so does a drag from the window's margin left of the text; the clipboard and PRIMARY are read back with xclip. Prints
# key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{}'
eval "$(xdotool getwindowgeometry --shell "$win")"
wait_prompt_box
send_prompt
# The reply's "Select text…" button: its I-beam glyph, a 9-row column of the muted colour
# (155,155,155) capped by a fainter bar two points wide on each side.
# It shows once the turn has ended; it is taken where two looks half a second apart find it.
find_beam() {
  local y0 y1 x
  while read -r y0 y1 x; do
    [ $((y1 - y0)) -eq 8 ] || continue
    [ "$(xpixels at $((x - 2)) "$y0")" = "95 95 95" ] && [ "$(xpixels at $((x + 2)) "$y1")" = "95 95 95" ] &&
      { echo "$x $y0"; return; }
  done < <(xpixels vruns "${WIDTH}x$((HEIGHT - 200))+$X+$((Y + 80))" 9 155 155 155)
}
beam="" last=""
end=$((SECONDS + 60))
while [ "$SECONDS" -lt "$end" ]; do
  beam=$(find_beam)
  [ -n "$beam" ] && [ "$beam" = "$last" ] && break
  last=$beam
  beam=""
  sleep 0.5
done
echo "beam=${beam:-none}"
read -r bx by <<<"$beam"
click_control $((bx + 20)) $((by + 4))
# The window opens under its blue title band (41,74,122); its text's row sits below the hint,
# the first run of rows of the bright ink (a channel above 180) that the muted hint has
# none of.
band=""
end=$((SECONDS + 30))
while [ "$SECONDS" -lt "$end" ]; do
  band=$(xpixels hruns "${WIDTH}x$((HEIGHT - 80))+$X+$((Y + 40))" 200 41 74 122 | tail -1)
  [ -n "$band" ] && break
  sleep 0.2
done
echo "opened=${band:+yes}"
read -r band_y left right <<<"$band"
text_rows=$(xpixels dump "$((right - left))x60+$left+$((band_y + 1))" 181 | awk 'NR == 1 { lo = $2; hi = $2 } $2 <= hi + 1 { hi = $2 } END { print lo, hi }')
read -r row_top row_bottom <<<"$text_rows"
echo "text_rows=$text_rows"
# Its words: the columns of the row's ink (any channel above 16 on the 5,5,5 ground); the five
# widest blank runs between them are the spaces, so each word's first and last ink column are
# known.
words=$(xpixels dump "$((right - left))x$((row_bottom - row_top + 1))+$left+$row_top" 17 |
  awk -v ox="$left" '{ ink[$1 - ox] = 1 } END {
    first = -1; for (x = 0; x < 2000; x++) if (ink[x]) { if (first < 0) first = x; last = x }
    n = 0; for (x = first; x <= last; x++) if (!ink[x]) { if (!ink[x - 1]) w[n - 1]++; else { s[n] = x; w[n] = 1; n++ } }
    for (k = 0; k < 5; k++) { b = -1; for (i = 0; i < n; i++) if (!used[i] && (b < 0 || w[i] > w[b])) b = i; used[b] = 1; cut[s[b]] = w[b] }
    l = first; for (x = first; x <= last + 1; x++) if (x in cut || x > last) { printf "%d %d ", ox + l, ox + x - 1; l = x + cut[x] } print "" }')
echo "words=$words"
read -r a0 a1 b0 b1 c0 c1 d0 d1 e0 e1 f0 f1 <<<"$words"
ty=$(((row_top + row_bottom) / 2))
import -window root "$OUT/opened.png"
# xclip stays behind to serve the marker; its output must not hold the test's pipe open.
mark() {
  printf 'none' | xclip -selection clipboard >/dev/null 2>&1
  printf 'none' | xclip -selection primary >/dev/null 2>&1
}
# read_selection NAME: the selection once it no longer holds the marker (up to 30 s).
read_selection() {
  local clip=none end=$((SECONDS + 30))
  while [ "$SECONDS" -lt "$end" ]; do
    clip=$(timeout 5 xclip -o -selection "$1" 2>/dev/null | head -c 400 | tr '\n' '|')
    [ -n "$clip" ] && [ "$clip" != none ] && break
    sleep 0.2
  done
  printf '%s' "$clip"
}
# copied NAME: Ctrl+C, then the clipboard and PRIMARY; keys and clicks are taken in order, so
# once the copy is there the selection it copied was PRIMARY's already.
copied() {
  xdotool keydown ctrl key c keyup ctrl
  echo "${1}_clipboard=$(read_selection clipboard)"
  echo "${1}_primary=$(read_selection primary)"
}
# drag NAME FROM TO: a drag along the row from FROM to TO once the window shows the text cursor
# at FROM (the first time: once the pointer's shape changes there), pressed, moved and released
# at once, as a quick hand or a busy machine hands the window its moves and release in one
# frame; then copied as NAME.
text_cursor=""
drag() {
  local before end now
  mark
  before=$("$TOOLS/cursor-probe" 2>/dev/null)
  xdotool mousemove "$2" "$ty"
  end=$((SECONDS + 10))
  while [ "$SECONDS" -lt "$end" ]; do
    now=$("$TOOLS/cursor-probe" 2>/dev/null)
    if [ -z "$text_cursor" ]; then [ "$now" != "$before" ] && break; else [ "$now" = "$text_cursor" ] && break; fi
    sleep 0.1
  done
  [ -z "$text_cursor" ] && text_cursor=$now
  xdotool mousedown 1 mousemove "$3" "$ty" mouseup 1
  copied "$1"
}
# From the start of "bravo" to the end of "delta".
drag drag "$b0" $((d1 + 1))
import -window root "$OUT/dragged.png"
# A click before "charlie", a Shift-click after "echo".
mark
xdotool mousemove "$c0" "$ty" click 1 mousemove $((e1 + 1)) "$ty" keydown shift click 1 keyup shift
copied shift_click
import -window root "$OUT/shift-clicked.png"
# A click in "alpha" and Home, then Shift+Down to the start of the next row and Shift+Right
# over "golf", Shift held throughout.
mark
xdotool mousemove $(((a0 + a1) / 2)) "$ty" click 1
xdotool key Home keydown shift key Down Right Right Right Right keyup shift
copied shift_arrows
import -window root "$OUT/shift-arrows.png"
# From the row's first ink column, the first letter of "alpha", to the end of "charlie": the
# text, not the window's edge under it, takes the press.
drag first_letter_drag "$a0" $((c1 + 1))
import -window root "$OUT/first-letter-dragged.png"
# From the window's inner margin, three points left of the first letter, to the end of "bravo":
# the margin belongs to the text, so the drag selects and the window stays where it was. Half a
# second first: a press this near the last one within 0.3 s is a double click.
sleep 0.5
drag margin_drag $((a0 - 3)) $((b1 + 1))
echo "margin_drag_band=$(xpixels hruns "${WIDTH}x$((HEIGHT - 80))+$X+$((Y + 40))" 200 41 74 122 | tail -1)"
echo "opened_band=$band"
import -window root "$OUT/margin-dragged.png"
[ -n "${KEEP_SHOTS:-}" ] && cp "$OUT"/*.png "$KEEP_SHOTS/"
stop_drav
