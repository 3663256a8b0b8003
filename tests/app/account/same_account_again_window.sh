#!/bin/bash
# Signing out and back in to the same account in the real window, with a conversation open: a
# turn signed in, "/logout" and "/login" typed into the composer (the e-mail and password into
# the sign-in card), a second turn, then the window closed and started again. The conversation
# switcher is opened on QUERY and shot before and after a Down key (again-switcher-0.png,
# again-switcher-1.png). RELAY_LOG is the fake relay's log; the session of EMAIL is saved
# before the script starts. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
click_composer() {
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 95)) click 1
  sleep 0.5
}
eye_shot() { [ -z "${SHOT_DIR:-}" ] || import -window root "$SHOT_DIR/$1.png" 2>/dev/null; }
# type_line TEXT: TEXT and Return into the composer.
type_line() {
  click_composer
  xdotool type --delay 30 "$1"
  sleep 0.3
  xdotool key Return
}
# account_files: the conversation files of every account folder but the signed-out one.
account_files() {
  local d
  for d in "$XDG_DATA_HOME"/drav/accounts/*/conversations; do
    [ "$d" = "$XDG_DATA_HOME/drav/accounts/local/conversations" ] && continue
    ls "$d" 2>/dev/null | grep '\.json$'
  done
}
# saved TEXT: waits (up to 20 s) until an account's conversation file holds TEXT.
saved() {
  want=$1
  wait_until 'grep -qF "$want" "$XDG_DATA_HOME"/drav/accounts/*/conversations/*.json 2>/dev/null' 200
}
token="$XDG_DATA_HOME/drav/auth_token"
start_drav "$DRAV" "$OUT" '{}'
sleep 1
type_line "${PROMPT:?}"
wait_for_relay "$PROMPT" || echo "prompt_sent=no"
saved "Measure twice." || echo "first_saved=no"
# The turn's end is saved with the answer done: only then does the composer take "/logout".
saved '"done": true' || echo "first_done=no"
account_files | sed 's/^/first_file=/'
type_line "/logout"
wait_until '[ ! -e "$token" ]' || echo "signed_out=no"
eye_shot again-signed-out
type_line "/login"
# The sign-in card has faded in once its primary button shows its own green (up to 30 s); its
# e-mail box has the keyboard from then on.
green_box() {
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xpixels box "${WIDTH}x${HEIGHT}+${X}+${Y}" 12 180 250 114
}
wait_until '[ "$(green_box)" != none ]' || echo "sign_in_card=no"
xdotool type --delay 30 "${EMAIL:?}"
xdotool key Tab
sleep 0.2
xdotool type --delay 30 "hunter22"
xdotool key Return
wait_for_relay "/v1/auth/signin" || echo "signin_sent=no"
wait_until '[ -e "$token" ] && [ "$(green_box)" = none ]' || echo "signed_in=no"
eye_shot again-signed-in
sleep 0.5
type_line "${NEXT_PROMPT:?}"
wait_for_relay "$NEXT_PROMPT" || echo "next_prompt=no"
saved "$NEXT_PROMPT" || echo "next_saved=no"
account_files | sed 's/^/after_turn_file=/'
close_by_button || kill -9 $PID
kill $WM 2>/dev/null
wait $WM 2>/dev/null
# The next start: the account lists the conversation once.
start_drav "$DRAV" "$OUT" '{}'
sleep 1
switcher_shots again-switcher
eye_shot again-switcher
xdotool key Escape
sleep 0.5
close_by_button || kill -9 $PID
kill $WM 2>/dev/null
wait $WM 2>/dev/null
account_files | sed 's/^/account_file=/'
ls "$XDG_DATA_HOME/drav/accounts/local/conversations" 2>/dev/null | grep '\.json$' | sed 's/^/signed_out_file=/'
echo "done=yes"
