#!/bin/bash
# A turn's cards in the real window, against the fake relay: DRAV OUT MODE.
#   stop       Escape while the answer streams, then Ctrl+C: is the turn stopped?
#   chips      a narrow window and a long folder name ($FOLDER, under ~/work), so the chips
#              take two lines, and a write approval: does the card hold still, and does one
#              click on its button answer it?
#   mcp        a call to a stdio MCP server of mcp.json: what does its approval card say?
#   mcp-url    a call to an MCP server of mcp.json at an address: what does its card say? (It is
#              left unanswered: nothing is sent anywhere.)
#   questions  one request with two questions: each answered by its number and Enter
#   edit       an edit of a file never read: what does the failed card say?
# RELAY_LOG is the fake relay's log. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
MODE=$3
. "$(dirname "$0")/../../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{}'
if [ "$MODE" = chips ]; then
  xdotool windowsize "$win" 560 760
  for _ in $(seq 1 50); do
    eval "$(xdotool getwindowgeometry --shell "$win")"
    [ "$WIDTH" -le 600 ] && break
    sleep 0.1
  done
fi
eval "$(xdotool getwindowgeometry --shell "$win")"
WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
echo "size=${WW}x${WH}"
# The pane's transcript: right of the sidebar (200 points wide in the narrow window), down to
# the top of the prompt box, so the last line of the transcript is whole.
SIDE=260
[ "$WW" -lt 900 ] && SIDE=210
TX=$((WX + SIDE)) TY=$((WY + 50)) TW=$((WW - SIDE)) TH=$((WH - 150))
# Pixels of one colour ("R G B") in the transcript, as "count mean-x mean-y" in screen points.
pixels_of() {
  # shellcheck disable=SC2086
  xpixels count "${TW}x${TH}+${TX}+${TY}" $1
}
# Waits up to $2 tenths of a second for more than $3 pixels of colour $1; prints the last count.
wait_pixels() {
  local n=0
  for _ in $(seq 1 "$2"); do
    read -r n _ _ <<<"$(pixels_of "$1")"
    [ "$n" -gt "$3" ] && break
    sleep 0.1
  done
  echo "$n"
}
# The words in the transcript as tesseract reads them, on one line: light text on the dark
# theme, so the shot is turned negative and enlarged first. Its lowest 120 points are read once
# more on their own, where a small last line under a screenful of text would be lost.
# transcript_words NAME [ERE...]: with EREs, the reads stop once the words so far match them all.
transcript_words() {
  local name=$1 words="" w all
  shift
  # Only the rows that hold anything brighter than the fills and outlines, with a margin:
  # tesseract's time grows with the picture.
  local top=$TY bottom=$((TY + TH))
  read -r top bottom <<<"$(xpixels dump "${TW}x${TH}+${TX}+${TY}" 50 |
    awk -v t="$TY" -v b=$((TY + TH)) 'NR == 1 { lo = $2 } { hi = $2 }
      END { if (NR) { lo -= 12; hi += 12; if (lo < t) lo = t; if (hi > b) hi = b; print lo, hi } else print t, b }')"
  import -window root -crop "${TW}x$((bottom - top))+${TX}+${top}" +repage "$OUT/words-$name.png" 2>/dev/null
  convert "$OUT/words-$name.png" -colorspace Gray -negate -resize 300% "$OUT/words-$name-big.png" 2>/dev/null
  # Read as a page, then as one block, which keeps a short line beside a glyph, then the foot;
  # a read that may stop early starts at the foot, where the newest words are, and is quickest.
  local reads="page block foot"
  [ $# -gt 0 ] && reads="foot page block"
  for read in $reads; do
    case $read in
    page) w=$(ocr "$OUT/words-$name-big.png" - 2>/dev/null) ;;
    block) w=$(ocr "$OUT/words-$name-big.png" - --psm 6 2>/dev/null) ;;
    foot)
      convert "$OUT/words-$name.png" -gravity South -crop "x120+0+0" +repage -colorspace Gray -negate -resize 300% \
        "$OUT/words-$name-foot.png" 2>/dev/null
      w=$(ocr "$OUT/words-$name-foot.png" - 2>/dev/null)
      ;;
    esac
    words="$words
$w"
    if [ $# -gt 0 ]; then
      all=yes
      for p in "$@"; do grep -qE "$p" <<<"$words" || all=no; done
      [ $all = yes ] && break
    fi
  done
  printf '%s\n' "$words" | tr '\n' ' ' | tr -s ' '
}
# wait_words NAME PATTERN [TRIES [lazy [ERE...]]]: reads the transcript up to TRIES (20) times
# until it reads PATTERN (an extended regex); prints the last words read. With "lazy", a read
# stops once it has PATTERN and the EREs, for checks that only look for words.
wait_words() {
  local name=$1 pattern=$2 tries=${3:-20} lazy=()
  [ "${4:-}" = lazy ] && lazy=("$pattern" "${@:5}")
  local words=""
  for i in $(seq 1 "$tries"); do
    words=$(transcript_words "$name-$i" "${lazy[@]}")
    grep -qE "$pattern" <<<"$words" && break
    sleep 0.3
  done
  echo "$words"
}
wait_prompt_box || echo "prompt_box=no"
xdotool mousemove $((WX + SIDE + (WW - SIDE) / 2)) $((WY + WH - 95)) click 1
sleep 0.5
if [ "$MODE" = chips ]; then
  # A long folder name leaves the chips' left group no room beside the right one.
  xdotool type --delay 20 "cd $FOLDER"
  xdotool key Return
  sleep 1
fi
xdotool type --delay 20 "run this"
sleep 0.3
xdotool key Return
wait_for_relay "run this" || echo "prompt_sent=no"
case "$MODE" in
stop)
  wait_for_relay '"turn_start"'
  # The answer is streaming once its words show: the transcript's light text grows.
  light_px() { xpixels dump "${TW}x${TH}+${TX}+${TY}" 151 | awk '$3 > 150 && $4 > 150 && $5 > 150 { n++ } END { print n + 0 }'; }
  base=$(light_px) streaming=no
  for _ in $(seq 1 100); do
    [ "$(light_px)" -gt $((base + 300)) ] && { streaming=yes; break; }
    sleep 0.1
  done
  [ $streaming = yes ] || echo "streaming=no"
  xdotool key Escape
  sleep 0.5
  xdotool key ctrl+c
  wait_for_relay '"cancel"' && echo "cancelled=yes" || echo "cancelled=no"
  echo "words=$(wait_words stop 'Stopped' 20 lazy)"
  ;;
chips)
  # The card's primary button: the one solid field of the success colour (dark theme).
  echo "button_pixels=$(wait_pixels "180 250 114" 100 100)"
  # Frames come with every move of the pointer; the button's top (the first row with a run of
  # 40 of its pixels: the card's accent bar and glyph are narrower) is read after each.
  button_rows() { xpixels rows "${TW}x${TH}+${TX}+${TY}" 180 250 114 | awk '$2 >= 40'; }
  button_top() { button_rows | awk 'NR == 1 { y = $1 } END { print (y == "" ? -1 : y) }'; }
  ys=()
  for i in $(seq 1 30); do
    xdotool mousemove $((WX + WW - 40 + i % 7)) $((WY + WH - 260 + i % 5))
    y=$(button_top)
    [ "$y" -ge 0 ] && ys+=("$y")
    [ "$y" -ge 0 ] && [ "${#ys[@]}" -gt 1 ] && [ "$y" != "${ys[0]}" ] && import -window root "$OUT/chips-moved-$i.png" 2>/dev/null
  done
  lo=$(printf '%s\n' "${ys[@]}" | sort -n | head -1) hi=$(printf '%s\n' "${ys[@]}" | sort -n | tail -1)
  echo "button_reads=${#ys[@]} button_y_spread=$((hi - lo))"
  echo "ys=${ys[*]}"
  import -window root "$OUT/chips-card.png" 2>/dev/null
  # The middle of the button's own rows: the glyph and accent bar of that colour lie apart.
  read -r n bx by <<<"$(button_rows | awk '{ n++; y += $1; x += ($3 + $4) / 2 } END { print n + 0, int(x / (n ? n : 1)), int(y / (n ? n : 1)) }')"
  # One click, no second try.
  [ "$n" -gt 5 ] && click_control "$bx" "$by"
  wait_for_relay '"tool_result"' && echo "answered=yes" || echo "answered=no"
  import -window root "$OUT/chips-after.png" 2>/dev/null
  ;;
mcp)
  echo "button_pixels=$(wait_pixels "180 250 114" 100 100)"
  echo "words=$(wait_words mcp 'this computer')"
  # Enter on the blank prompt approves the card.
  xdotool key Return
  wait_for_relay '"tool_result"' && echo "answered=yes" || echo "answered=no"
  ;;
mcp-url)
  echo "button_pixels=$(wait_pixels "180 250 114" 100 100)"
  echo "words=$(wait_words mcp-url 'mcp\.example\.com')"
  ;;
questions)
  # "Next" waits faded until an option is picked: the first question, then the second.
  echo "first_faded_next=$(wait_pixels "90 118 64" 100 100)"
  xdotool key 2
  sleep 0.5
  xdotool key Return
  sleep 0.5
  echo "second_faded_next=$(wait_pixels "90 118 64" 100 100)"
  import -window root "$OUT/second-question.png" 2>/dev/null
  xdotool key 1
  sleep 0.5
  xdotool key Return
  wait_for_relay '"ask_reply"' && echo "replied=yes" || echo "replied=no"
  ;;
edit)
  wait_for_relay '"tool_result"' || echo "tool_result=no"
  echo "words=$(wait_words edit 'read in this' 20 lazy 'read it first')"
  ;;
esac
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
