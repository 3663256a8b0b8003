#!/bin/bash
# Decisions of a turn in the real window, against the fake relay: DRAV OUT MODE.
#   approval  a long streamed answer, then an edit approval: is its button in view?
#   click     a question: one click on its second option, then a click on "Next"
#   keys      a question: "2", then Enter
#   escape    Escape twice while the answer streams: does the agent view stay?
# RELAY_LOG is the fake relay's log. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
MODE=$3
. "$(dirname "$0")/../../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{}'
eval "$(xdotool getwindowgeometry --shell "$win")"
WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
# The pane's transcript: right of the sidebar, above the composer.
TX=$((WX + 260)) TY=$((WY + 50)) TW=$((WW - 260)) TH=$((WH - 185))
# Pixels of one colour ("R G B") in the transcript, as "count mean-x mean-y" in screen points;
# with a second argument, only in the transcript's right half.
pixels_of() {
  local x=$TX w=$TW
  [ $# -gt 1 ] && x=$((TX + TW / 2)) w=$((TW / 2))
  # shellcheck disable=SC2086
  xpixels count "${w}x${TH}+${x}+${TY}" $1
}
# Rows of one colour in the transcript, as the centre y of each run of rows that holds it.
runs_of() {
  # shellcheck disable=SC2086
  xpixels rows "${TW}x${TH}+${TX}+${TY}" $1 |
    awk '{ if ($1 != prev + 1) { if (n) print int((start + prev) / 2); start = $1; n = 1 } prev = $1 }
      END { if (n) print int((start + prev) / 2) }'
}
# Waits up to $2 tenths of a second for more than $3 pixels of colour $1 (with a fourth argument,
# in the right half); prints the last "count mean-x mean-y".
wait_pixels_at() {
  local n=0 px
  for _ in $(seq 1 "$2"); do
    px=$(pixels_of "$1" ${4:+right})
    read -r n _ _ <<<"$px"
    [ "$n" -gt "$3" ] && break
    sleep 0.1
  done
  echo "$px"
}
# The same, printing the last count only.
wait_pixels() {
  local n
  read -r n _ _ <<<"$(wait_pixels_at "$@")"
  echo "$n"
}
wait_prompt_box || echo "prompt_box=no"
xdotool mousemove $((WX + WW / 2)) $((WY + WH - 95)) click 1
sleep 0.5
xdotool type --delay 20 "decide this"
sleep 0.3
xdotool key Return
wait_for_relay "decide this" || echo "prompt_sent=no"
case "$MODE" in
approval)
  # The card's primary button: the one solid field of the success colour (dark theme).
  n=$(wait_pixels "180 250 114" 60 100)
  import -window root "$OUT/decision-approval.png" 2>/dev/null
  echo "button_pixels=$n"
  ;;
click)
  # "Next" waits faded until an option is picked.
  echo "faded_next=$(wait_pixels "90 118 64" 60 100)"
  # The option rows' number boxes: runs of their outline colour 34 points apart (the colour
  # also turns up in text); one click on the second row.
  mapfile -t runs < <(runs_of "85 85 85")
  rows=()
  for i in "${!runs[@]}"; do
    d1=$(( i > 0 ? runs[i] - runs[i - 1] : 0 )) d2=$(( i + 1 < ${#runs[@]} ? runs[i + 1] - runs[i] : 0 ))
    { [ $d1 -ge 32 ] && [ $d1 -le 36 ]; } || { [ $d2 -ge 32 ] && [ $d2 -le 36 ]; } && rows+=("${runs[i]}")
  done
  echo "option_rows=${#rows[@]}"
  [ "${#rows[@]}" -ge 2 ] && xdotool mousemove $((WX + WW / 2)) "${rows[1]}" sleep 0.3 click 1
  # "Next" lights once the click has picked the option.
  read -r n nx ny <<<"$(wait_pixels_at "180 250 114" 50 100 right)"
  import -window root "$OUT/decision-click.png" 2>/dev/null
  echo "next_pixels=$n"
  [ "$n" -gt 0 ] && xdotool mousemove "$nx" "$ny" sleep 0.2 click 1
  wait_for_relay '"ask_reply"' || echo "ask_reply=no"
  import -window root "$OUT/decision-click-after.png" 2>/dev/null
  ;;
keys)
  echo "faded_next=$(wait_pixels "90 118 64" 60 100)"
  xdotool key 2
  echo "next_pixels=$(wait_pixels "180 250 114" 50 100 right)"
  import -window root "$OUT/decision-keys.png" 2>/dev/null
  xdotool key Return
  wait_for_relay '"ask_reply"' || echo "ask_reply=no"
  import -window root "$OUT/decision-keys-after.png" 2>/dev/null
  ;;
escape)
  wait_for_relay '"turn_start"'
  # The working footer's stop square (dark theme) is drawn only in the agent view.
  stop_square() { xpixels count "$((WW - 260))x80+$((WX + 260))+$((WY + WH - 80))" 232 154 158 | cut -d' ' -f1; }
  for _ in $(seq 1 100); do [ "$(stop_square)" -gt 20 ] && break; sleep 0.1; done
  xdotool key Escape
  sleep 0.4
  xdotool key Escape
  sleep 1
  import -window root "$OUT/decision-escape.png" 2>/dev/null
  echo "stop_square=$(stop_square)"
  grep -q '"cancel"' "$RELAY_LOG" && echo "cancelled=yes" || echo "cancelled=no"
  ;;
esac
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
