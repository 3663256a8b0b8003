#!/bin/bash
# The roads back to a saved conversation by one click, in the real window. MODE:
#   landing  a saved conversation ("Tide tables", its answer "low water at noon", saved by the
#            test) is listed in the new conversation's "Recent activity": one click on its row
#   bar      a turn against the fake relay (RELAY_LOG) answers "low water at noon"; Escape leaves
#            the conversation for the terminal, whose output area shows it as a bar: one click on
#            the bar's title
#   arrow    the same, one click on the bar's "›"
# opened=yes once the pane shows the answer again. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
MODE=${MODE:?}
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{}'
eval "$(xdotool getwindowgeometry --shell "$win")"
# The pane, right of the tab list and above the prompt.
PX=$((X + 255)) PY=$((Y + 45)) PW=$((WIDTH - 267)) PH=$((HEIGHT - 157))
pane="${PW}x${PH}+${PX}+${PY}"
# words NAME: the pane's words as tesseract reads them, on one line (light text on the dark
# theme: the shot is turned negative and enlarged first). One thread: tesseract's worker
# threads spin on a loaded machine.
words() {
  import -window root -crop "$pane" +repage "$OUT/$1.png" 2>/dev/null
  convert "$OUT/$1.png" -colorspace Gray -negate -resize 300% "$OUT/$1-big.png" 2>/dev/null
  ocr "$OUT/$1-big.png" - 2>/dev/null | tr '\n' ' ' | tr -s ' '
}
# word_at NAME WORD: the screen point "x y" at the middle of the first word read as WORD, or
# nothing.
word_at() {
  import -window root -crop "$pane" +repage "$OUT/$1.png" 2>/dev/null
  convert "$OUT/$1.png" -colorspace Gray -negate -resize 300% "$OUT/$1-big.png" 2>/dev/null
  ocr "$OUT/$1-big.png" - tsv 2>/dev/null |
    awk -F'\t' -v w="$2" -v x0="$PX" -v y0="$PY" '$12 == w { print x0 + int(($7 + $9 / 2) / 3), y0 + int(($8 + $10 / 2) / 3); exit }'
}
# wait_words NAME ERE: reads the pane (once its pixels changed) until its words match, up to
# 60 s; prints the last words read.
wait_words() {
  local seen="" now w="" end=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$end" ]; do
    now=$(area_hash "$pane")
    if [ "$now" != "$seen" ]; then
      seen=$now
      w=$(words "$1")
      grep -qE "$2" <<<"$w" && break
    fi
    sleep 0.3
  done
  echo "$w"
}
wait_prompt_box || echo "prompt_box=no"
case "$MODE" in
landing)
  # The row's title, once the list is read in.
  at=""
  end=$((SECONDS + 60))
  while [ -z "$at" ] && [ "$SECONDS" -lt "$end" ]; do
    grep -q 'Recent' <<<"$(words landing-list)" && at=$(word_at landing-row Tide)
    [ -z "$at" ] && sleep 0.5
  done
  echo "row=${at:-none}"
  import -window root "$OUT/landing-before.png" 2>/dev/null
  # shellcheck disable=SC2086
  [ -n "$at" ] && click_control $at
  ;;
bar | arrow)
  PROMPT="when is the tide low"
  send_prompt
  echo "answered=$(wait_words answer 'low water' | grep -qE 'low water' && echo yes || echo no)"
  # Back to the terminal.
  xdotool key Escape
  # The bar: its small done tick is the one green mark in a terminal pane ("n x y", its middle;
  # green, not grey: its green channel well above its blue).
  tick="0 0 0"
  for _ in $(seq 1 300); do
    tick=$(xpixels range "$pane" 60 200 120 255 30 110)
    [ "${tick%% *}" -gt 1 ] && break
    sleep 0.1
  done
  echo "tick=$tick"
  import -window root "$OUT/bar-before.png" 2>/dev/null
  grep -qE 'low water' <<<"$(words terminal)" && echo "left=no" || echo "left=yes"
  read -r n tx ty <<<"$tick"
  if [ "$n" -gt 1 ]; then
    # The tick sits 4.5 points below the bar's middle row, the title 12 right of it. The bar
    # keeps the arrow pointer; the sign that the window saw the pointer arrive is its hover
    # fill (32 32 32), read left of the star.
    cy=$((ty - 4))
    echo "chip_left=$(xpixels at $((tx - 15)) "$cy")"
    if [ "$MODE" = bar ]; then
      click_hovered $((tx + 40)) "$cy" $((tx - 15)) "$cy" "32 32 32" 10 && echo "chip_hovered=yes"
    else
      # The "›" is the bar's last glyph: the rightmost light pixel of its row.
      ax=$(xpixels dump "${PW}x16+${PX}+$((cy - 8))" 100 | awk 'BEGIN { m = 0 } $1 > m { m = $1 } END { print m }')
      echo "arrow_x=$ax"
      click_hovered $((ax - 2)) "$cy" $((tx - 15)) "$cy" "32 32 32" 10 && echo "chip_hovered=yes"
    fi
  fi
  ;;
esac
w=$(wait_words opened 'low water')
grep -qE 'low water' <<<"$w" && echo "opened=yes" || echo "opened=no"
echo "words=$w"
import -window root "$OUT/after.png" 2>/dev/null
# The shots, for a look by eye, when SHOT_DIR names a folder for them.
[ -n "${SHOT_DIR:-}" ] && cp "$OUT"/*.png "$SHOT_DIR"/ 2>/dev/null
stop_drav
