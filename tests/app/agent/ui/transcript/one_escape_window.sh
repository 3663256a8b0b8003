#!/bin/bash
# An agent pane's transcript in the real window, against the fake relay (RELAY_LOG its log): a
# prompt whose long reply is scrolled back to its top, then, by MODE:
#   escape  the message's menu (a right-click on the prompt's message), the slash list (a "/"
#           typed into the prompt) and the model menu (a click on the model chip), each closed
#           by one Escape; and the pill's label ink while each is open
#   pill    the message's "Select text…" window, opened over the "↓ Jump to latest" pill:
#           the pill's pixels there, and a click where the pill is
# The transcript's scroll bar thumb tells that the conversation stays open where it was (the
# terminal has none, and a conversation opened again starts at its end). Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../../../support/start_drav.sh"
. "$(dirname "$0")/../window_signs.sh"
start_agent_window "$DRAV" "$OUT"
wait_prompt_box
send_prompt
# thumb: the rows of the transcript's scroll bar thumb (79,79,79) as "y0 y1", or "none".
thumb() {
  xpixels vruns "1x$((HEIGHT - 200))+$((X + WIDTH - 7))+$((Y + 40))" 20 79 79 79 | awk 'NR == 1 { print $1, $2 } END { if (!NR) print "none" }'
}
# The working footer's stop square, drawn while the turn runs.
stop_square() { xpixels count "$((WIDTH - 260))x80+$((X + 260))+$((Y + HEIGHT - 80))" 232 154 158 | cut -d' ' -f1; }
await 60 '[ "$(thumb)" != none ] && [ "$(stop_square)" -le 20 ]' || echo "reply=no"
sleep 1
# Back to the top of the reply, the prompt's message in view.
xdotool mousemove $((X + 600)) $((Y + 300))
sleep 0.3
for _ in $(seq 1 30); do xdotool click 4; sleep 0.05; done
await 20 't=$(thumb); [ "$t" != none ] && [ "${t%% *}" -lt $((Y + 90)) ]' || echo "scrolled_up=no"
top=$(settled 10 thumb)
echo "thumb_top=$top"
# The transcript's middle, where the menus and the list open, as a hash.
area="640x440+$((X + 280))+$((Y + 90))"
calm=$(settled 10 "xpixels hash $area")
# one_escape NAME: once the area changed (the popup is up), one Escape; then NAME_open,
# NAME_closed (the area as before) and NAME_conversation (the thumb where it was).
one_escape() {
  await 20 '[ "$(xpixels hash $area)" != "$calm" ]' && echo "$1_open=yes" || echo "$1_open=no"
  import -window root "$OUT/$1_open.png"
  # The jump pill's label ink (230,230,230) at the foot of the view, where the list covers it.
  echo "$1_pill=$(xpixels count "100x26+$((X + 578))+$((Y + 526))" 230 230 230 | cut -d' ' -f1)"
  xdotool key Escape
  await 20 '[ "$(xpixels hash $area)" = "$calm" ]' && echo "$1_closed=yes" || echo "$1_closed=no"
  sleep 1
  import -window root "$OUT/$1_escaped.png"
  echo "$1_conversation=$([ "$(thumb)" = "$top" ] && echo yes || echo no)"
}
# The prompt's message, right-clicked.
message_menu() {
  xdotool mousemove $((X + 360)) $((Y + 102))
  sleep 0.5
  xdotool click 3
}
if [ "$MODE" = escape ]; then
  message_menu
  one_escape message_menu
  click $((X + 700)) $((Y + 589))
  sleep 0.5
  xdotool type "/"
  one_escape slash_list
  xdotool key BackSpace
  # The model chip ("auto") in the composer's row.
  click_control $((X + 880)) $((Y + 626))
  one_escape model_menu
else
  # The pill's fill over the transcript's ground, at the foot of the view.
  pill_area="100x26+$((X + 578))+$((Y + 526))"
  pill() { xpixels count "$pill_area" 21 21 21 | cut -d' ' -f1; }
  await 20 '[ "$(pill)" -gt 100 ]' && echo "pill_shown=yes" || echo "pill_shown=no"
  message_menu
  await 20 '[ "$(xpixels hash $area)" != "$calm" ]' || echo "menu=no"
  click_control $((X + 400)) $((Y + 115))
  # The window's blue title band (41,74,122) across the transcript.
  await 30 '[ -n "$(xpixels hruns "${WIDTH}x$((HEIGHT - 80))+$X+$((Y + 40))" 200 41 74 122 | tail -1)" ]' &&
    echo "window_open=yes" || echo "window_open=no"
  sleep 1
  import -window root "$OUT/window_open.png"
  echo "pill_over_window=$(pill)"
  # Its text, clicked and all selected, then a click where the pill is: the window takes it.
  printf 'none' | xclip -selection clipboard >/dev/null 2>&1
  click $((X + 200)) $((Y + 169))
  xdotool key ctrl+a
  click $((X + 624)) $((Y + 539))
  sleep 1
  import -window root "$OUT/pill_place_clicked.png"
  echo "pill_place_conversation=$([ "$(thumb)" = "$top" ] && echo yes || echo no)"
  xdotool key ctrl+a keydown ctrl key c keyup ctrl
  clip=none
  end=$((SECONDS + 10))
  while [ "$SECONDS" -lt "$end" ]; do
    clip=$(timeout 5 xclip -o -selection clipboard 2>/dev/null | head -c 200 | tr '\n' '|')
    [ "$clip" != none ] && break
    sleep 0.2
  done
  echo "copied=$clip"
fi
[ -n "${KEEP_SHOTS:-}" ] && cp "$OUT"/*.png "$KEEP_SHOTS/"
stop_drav
