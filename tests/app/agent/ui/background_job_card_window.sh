#!/bin/bash
# A background job's card in the real window, against the fake relay (RELAY_LOG its log): the
# turn asks for `sleep $SLEEP` in the background, APPROVE says how it is approved ("key": Enter
# on the blank prompt; "click": the approval card's button), the turn ends, and the window is
# left alone while the job runs out. Prints key=value lines: the card's words and marks while
# the job runs and after it ended, and whether the window, come to rest, drew again once the
# job had ended.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../../support/start_drav.sh"
# One line per frame the window draws.
export DRAV_FRAME_LOG="$OUT/frames.log"
frames() { wc -l <"$DRAV_FRAME_LOG"; }
job_runs() { pgrep -f "^sleep $SLEEP\$" >/dev/null 2>&1; }
start_drav "$DRAV" "$OUT" '{}'
eval "$(xdotool getwindowgeometry --shell "$win")"
WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
# The pane's transcript: right of the sidebar, down to the composer.
TX=$((WX + 260)) TY=$((WY + 50)) TW=$((WW - 260)) TH=$((WH - 240))
AREA="${TW}x${TH}+${TX}+${TY}"
wait_prompt_box || echo "prompt_box=no"
send_prompt
case "$APPROVE" in
key) approve_card ;;
click)
  # The card's primary button: the one solid field of the success colour, its rows the wide
  # runs of it (a check mark of that colour lies apart), found once two reads agree.
  button_at() {
    xpixels rows "${WW}x${WH}+${WX}+${WY}" 180 250 114 |
      awk '$2 >= 40 { n++; y += $1; x += ($3 + $4) / 2 } END { print n + 0, int(x / (n ? n : 1)), int(y / (n ? n : 1)) }'
  }
  at="0 0 0"
  for _ in $(seq 1 300); do
    again=$(button_at)
    [ "${again%% *}" -gt 0 ] && [ "$again" = "$at" ] && break
    at=$again
    sleep 0.2
  done
  read -r n bx by <<<"$at"
  echo "approval_card=$([ "$n" -gt 0 ] && echo yes || echo no)"
  [ "$n" -gt 0 ] && click_control "$bx" "$by"
  ;;
esac
wait_for_relay '"tool_result"' && echo "tool_result=yes" || echo "tool_result=no"
wait_for_relay '"kind": "close"' || echo "turn_closed=no"
# A click on the transcript's empty foot takes the keyboard from the prompt box, whose caret
# would blink frames in, and the pointer stays there, over nothing that lights up. From here on
# nothing is typed or clicked: the job's end alone has to reach the screen.
click $((TX + TW / 2)) $((TY + TH - 20))
wait_settled "$AREA" || echo "settled=no"
# The card's row: around its running mark, the ring in the accent colour, the one thing of that
# colour on the card's left.
read -r _ y0 _ y1 <<<"$(xpixels box "60x${TH}+${TX}+${TY}" 1 129 147 255)"
if [ -z "${y1:-}" ] || [ "$y0" = none ]; then
  echo "card=no"
  y0=$TY y1=$TY
fi
CARD="${TW}x$((y1 - y0 + 24))+${TX}+$((y0 - 12))"
# The shot while the job runs, read once it is taken.
import -window root -crop "$CARD" +repage "$OUT/running.png" 2>/dev/null
job_runs && echo "running_shot=yes" || echo "running_shot=late"
read -r ring _ <<<"$(xpixels count "$CARD" 129 147 255)"
read -r check _ <<<"$(xpixels count "$CARD" 180 250 114)"
echo "running_ring=$ring"
echo "running_check=$check"
# The window comes to rest while the job runs: a second without a frame.
rest=no last=$(frames) calm=0
while job_runs; do
  sleep 0.1
  now=$(frames)
  if [ "$now" = "$last" ]; then calm=$((calm + 1)); else calm=0; fi
  last=$now
  [ $calm -ge 10 ] && { rest=yes; break; }
done
echo "rest_before_end=$rest"
# Then the job ends, and the window, at rest till then, draws again by itself within two
# seconds (its frame may come before this sees the job gone).
at_rest=$last
await 60 '! job_runs' || echo "job_end=no"
wait_until '[ "$(frames)" -gt "$at_rest" ]' 20 && echo "frame_after_end=yes" || echo "frame_after_end=no"
# The card's check mark (up to 45 seconds), and the card as it shows the end.
await 45 '[ "$(xpixels count "$CARD" 180 250 114 | cut -d" " -f1)" -gt 4 ]' || echo "ended=no"
wait_settled "$CARD" || echo "settled=no"
import -window root -crop "$CARD" +repage "$OUT/ended.png" 2>/dev/null
read -r ring _ <<<"$(xpixels count "$CARD" 129 147 255)"
read -r check _ <<<"$(xpixels count "$CARD" 180 250 114)"
echo "ended_ring=$ring"
echo "ended_check=$check"
for shot in running ended; do
  [ -n "${KEEP_SHOTS:-}" ] && cp "$OUT/$shot.png" "$KEEP_SHOTS/$APPROVE-$shot.png"
  convert "$OUT/$shot.png" -colorspace Gray -negate -resize 300% "$OUT/$shot-big.png" 2>/dev/null
  echo "${shot}_words=$(ocr "$OUT/$shot-big.png" - 2>/dev/null | tr '\n' ' ')"
done
stop_drav
echo "done=yes"
