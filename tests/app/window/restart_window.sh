#!/bin/bash
# A conversation across a crash of the real window. PHASE=crash: a model is picked through
# "/model", a prompt starts a turn whose answer streams slowly, and drav is killed with SIGKILL
# mid-stream. PHASE=reopen (a new X server, the same HOME): the last conversation is continued
# through the conversation switcher (REOPEN_QUERY typed into it), a second prompt is sent and,
# once its answer (SECOND_ANSWER) is saved, drav is closed through its close button.
# MODEL_QUERY is typed into the model menu's search; RELAY_LOG is the fake relay's log. Prints
# key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
conv_dir() { ls -d "$XDG_DATA_HOME"/drav/accounts/*/conversations 2>/dev/null | head -1; }
click_composer() {
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 95)) click 1
  sleep 0.5
}
# A shot only for a look by eye, taken when SHOT_DIR names a folder for it.
eye_shot() { [ -z "${SHOT_DIR:-}" ] || import -window root "$SHOT_DIR/$1.png" 2>/dev/null; }
start_drav "$DRAV" "$OUT" '{}'
sleep 1
if [ "${PHASE:?}" = crash ]; then
click_composer
xdotool type --delay 40 "/model"
sleep 0.8
xdotool key Return
sleep 1
eye_shot restart-menu
# The menu's search field sits just above the composer's chips.
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 92)) click 1
sleep 0.4
xdotool type --delay 40 "${MODEL_QUERY:?}"
sleep 0.8
xdotool key Return
sleep 0.8
eye_shot restart-model
click_composer
xdotool type --delay 20 "tell a slow story"
sleep 0.3
xdotool key Return
wait_for_relay "tell a slow story" || echo "prompt_sent=no"
# The relay streams two pieces in the first two seconds and then holds the turn open; the
# in-turn checkpoint comes round every five seconds: drav is killed once it holds the second
# piece (LAST_PIECE).
for _ in $(seq 1 300); do grep -qF "${LAST_PIECE:?}" "$(conv_dir)"/*.ckpt 2>/dev/null && break; sleep 0.1; done
eye_shot restart-streaming
kill -9 $PID
wait $PID 2>/dev/null
kill $WM 2>/dev/null
wait $WM 2>/dev/null
dir=$(conv_dir)
ls "$dir" 2>/dev/null | sed 's/^/crash_file=/'
exit 0
fi
xdotool key ctrl+shift+y
sleep 1
xdotool type --delay 30 "${REOPEN_QUERY:?}"
sleep 1
eye_shot restart-switcher
xdotool key Return
sleep 2
eye_shot restart-reopened
click_composer
xdotool type --delay 20 "carry on please"
sleep 0.3
xdotool key Return
wait_for_relay "carry on please" || echo "second_prompt=no"
# The answer is saved once its turn ended: closing before that would cut the turn off.
for _ in $(seq 1 100); do grep -qF "${SECOND_ANSWER:?}" "$(conv_dir)"/*.json 2>/dev/null && break; sleep 0.1; done
close_by_button || kill -9 $PID
kill $WM 2>/dev/null
ls "$(conv_dir)" 2>/dev/null | sed 's/^/final_file=/'
echo "done=yes"
