#!/bin/bash
# The transcript following a streamed answer in the real window, against the fake relay
# (RELAY_LOG its log): DRAV OUT, with MODE and TURNS from the environment.
#   follow  TURNS prompts, one after the other once the last turn has ended; nobody scrolls
#   wheel   one prompt, and one wheel notch up over the transcript while its answer streams
# Then, the last turn ended and the window settled: the words at the transcript's foot as
# tesseract reads them, and the pixels of the "↓ Jump to latest" pill. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../../../support/start_drav.sh"
. "$(dirname "$0")/../window_signs.sh"
start_agent_window "$DRAV" "$OUT"
# The pane's transcript: right of the sidebar, above the composer.
TX=$((WX + 260)) TY=$((WY + 50)) TW=$((WW - 260)) TH=$((WH - 185))
# The working footer's stop square (dark theme), drawn while a turn runs.
stop_square() { xpixels count "$((WW - 260))x80+$((WX + 260))+$((WY + WH - 80))" 232 154 158 | cut -d' ' -f1; }
# The rows of the transcript's scroll bar thumb.
thumb_rows() { xpixels count "1x${TH}+$((WX + WW - 8))+${TY}" 79 79 79 | cut -d' ' -f1; }
wait_prompt_box || echo "prompt_box=no"
press_at $((WX + 260 + (WW - 260) / 2)) $((WY + WH - 95))
for k in $(seq 1 "$TURNS"); do
  xdotool type --delay 10 "turn $k"
  xdotool key Return
  wait_for_relay "turn $k" || echo "prompt_sent=no"
  # Running: the stop square shows from the frame that took the Return.
  await 60 '[ "$(stop_square)" -gt 20 ]' || echo "running_$k=no"
  if [ "$MODE" = wheel ]; then
    # Mid-stream: the answer drawn so far is three screens long, the scroll bar's thumb (dark
    # theme) a third of its track.
    await 60 'n=$(thumb_rows); [ "$n" -gt 0 ] && [ "$n" -lt $((TH / 3)) ]' || echo "streaming=no"
    # The notch once the window has seen the pointer over the transcript.
    t0=$(now_us)
    xdotool mousemove --sync $((TX + TW / 2)) $((TY + TH / 2))
    frames_after "$t0" "$(now_us)" 2 1 30 || echo "frames_after_move=no"
    xdotool click 4
    echo "wheeled=yes"
  fi
  await 120 '[ "$(stop_square)" -le 20 ]' || echo "turn_end=no"
done
# pill: the pixels of the "↓ Jump to latest" pill's fill, over the transcript's background
# or a card's (below it, the prompt box's 22), as "count mean-x mean-y".
pill() { xpixels count "300x40+$((TX + TW / 2 - 150))+$((TY + TH - 20))" 21 21 21 22 22 22; }
# foot NAME: the words of the transcript's foot, light text on the dark theme: negative and
# enlarged for tesseract.
foot() {
  import -window root -crop "${TW}x160+${TX}+$((TY + TH - 160))" +repage "$OUT/foot-$1.png" 2>/dev/null
  convert "$OUT/foot-$1.png" -colorspace Gray -negate -resize 300% "$OUT/foot-$1-big.png" 2>/dev/null
  [ -n "${KEEP_SHOTS:-}" ] && cp "$OUT/foot-$1.png" "$KEEP_SHOTS/foot-$1-$MODE-$TURNS.png"
  ocr "$OUT/foot-$1-big.png" - --psm 6 2>/dev/null | tr '\n' ' ' | tr -s ' '
}
# The transcript settles once the last frames of the turn have run.
wait_settled "${TW}x${TH}+${TX}+${TY}" 3 || echo "settled=no"
window_shot "follow-$MODE-$TURNS"
read -r n px py <<<"$(pill)"
echo "pill_pixels=$n"
echo "foot_words=$(foot end)"
if [ "$MODE" = wheel ] && [ "$n" -gt 400 ]; then
  # The pill takes the view to the end, and it follows from there.
  click_control "$px" "$py"
  await 30 '[ "$(pill | cut -d" " -f1)" -lt 100 ]' || echo "pill_gone=no"
  wait_settled "${TW}x${TH}+${TX}+${TY}" 3 || echo "settled=no"
  window_shot "follow-$MODE-jumped"
  echo "jumped_pill_pixels=$(pill | cut -d' ' -f1)"
  echo "jumped_foot_words=$(foot jumped)"
fi
stop_drav
echo "done=yes"
