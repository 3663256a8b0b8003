#!/bin/bash
# Signing in over a conversation held while signed out, in the real window: a prompt is sent
# signed out, "/login" is typed into the composer, the e-mail and password are typed into the
# sign-in card, the signed-out conversations card is answered with its move button and closed
# with its "Done" button, and a second prompt is typed at once (no click) into the composer.
# The conversation switcher is then opened on QUERY and shot before and after a Down key
# (adopt-switcher-0.png, adopt-switcher-1.png). RELAY_LOG is the fake relay's log. Prints
# key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
click_composer() {
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 95)) click 1
  sleep 0.5
}
# click_button NAME: clicks the middle of the filled (success-coloured) button drawn in the
# middle of the window, where the cards sit; prints NAME=no when there is none.
click_button() {
  local found
  eval "$(xdotool getwindowgeometry --shell "$win")"
  local x0=$((X + WIDTH / 2 - 300)) y0=$((Y + HEIGHT / 2 - 220))
  for _ in $(seq 1 50); do
    found=$(xpixels rows "600x440+${x0}+${y0}" 180 250 114 15 110 42 |
      awk -v ox="$x0" -v oy="$y0" '{ y = $1 - oy; a = $3 - ox; b = $4 - ox
          if (!n || a < x1) x1 = a; if (b > x2) x2 = b; if (!n) y1 = y; y2 = y; n += $2 }
        END { if (n > 200) print int((x1 + x2) / 2), int((y1 + y2) / 2) }')
    [ -n "$found" ] && break
    sleep 0.2
  done
  [ -z "$found" ] && { echo "$1=no"; return 1; }
  set -- $found
  xdotool mousemove $((x0 + $1)) $((y0 + $2))
  sleep 0.3
  xdotool mousedown 1
  sleep 0.15
  xdotool mouseup 1
  sleep 0.8
}
# A shot only for a look by eye, taken when SHOT_DIR names a folder for it.
eye_shot() { [ -z "${SHOT_DIR:-}" ] || import -window root "$SHOT_DIR/$1.png" 2>/dev/null; }
local_dir="$XDG_DATA_HOME/drav/accounts/local/conversations"
start_drav "$DRAV" "$OUT" '{}'
sleep 1
click_composer
xdotool type --delay 20 "${PROMPT:?}"
sleep 0.3
xdotool key Return
wait_for_relay "$PROMPT" || echo "prompt_sent=no"
# The answered turn is saved in the signed-out folder.
for _ in $(seq 1 100); do grep -qF "Measure twice." "$local_dir"/*.json 2>/dev/null && break; sleep 0.1; done
ls "$local_dir" 2>/dev/null | grep '\.json$' | sed 's/^/signed_out_file=/'
click_composer
xdotool type --delay 40 "/login"
sleep 0.3
xdotool key Return
# The sign-in card has faded in once its primary button shows its own green (up to 30 s); its
# e-mail box has the keyboard from then on.
green_box() {
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xpixels box "${WIDTH}x${HEIGHT}+${X}+${Y}" 12 180 250 114
}
sign_in_box=none
wait_until 'sign_in_box=$(green_box); [ -n "$sign_in_box" ] && [ "$sign_in_box" != none ]'
eye_shot adopt-sign-in
xdotool type --delay 30 "ada@example.com"
xdotool key Tab
sleep 0.2
xdotool type --delay 30 "hunter22"
xdotool key Return
wait_for_relay "/v1/auth/signin" || echo "signin_sent=no"
# The sign-in card's button goes; the next card's comes and holds still (up to 30 s each).
wait_until '[ "$(green_box)" != "$sign_in_box" ]'
last=""
wait_until 'now=$(green_box); [ "$now" != none ] && [ "$now" = "$last" ] || { last=$now; sleep 0.1; false; }'
eye_shot adopt-card
click_button move_button
eye_shot adopt-moved
click_button done_button
sleep 0.5
# No click: the composer must have the keyboard once the card is gone.
xdotool type --delay 20 "${NEXT_PROMPT:?}"
sleep 0.3
xdotool key Return
wait_for_relay "$NEXT_PROMPT" || echo "next_prompt=no"
# The answered second turn is saved into the moved file.
for _ in $(seq 1 100); do
  grep -lF "$NEXT_PROMPT" "$XDG_DATA_HOME"/drav/accounts/*/conversations/*.json 2>/dev/null | grep -qv "^$local_dir/" && break
  sleep 0.1
done
eye_shot adopt-next
switcher_shots adopt-switcher
xdotool key Escape
sleep 0.5
kill $PID 2>/dev/null
for _ in $(seq 1 100); do kill -0 $PID 2>/dev/null || break; sleep 0.05; done
kill -9 $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
wait $WM 2>/dev/null
ls "$local_dir" 2>/dev/null | grep '\.json$' | sed 's/^/left_behind=/'
for d in "$XDG_DATA_HOME"/drav/accounts/*/conversations; do
  [ "$d" = "$local_dir" ] && continue
  ls "$d" 2>/dev/null | grep '\.json$' | sed 's/^/account_file=/'
done
echo "done=yes"
