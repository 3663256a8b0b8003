#!/bin/bash
# A burst of keys into the terminal pane's prompt, sent without pauses as a fast typist or a
# typed-ahead start sends them: characters with and without Shift, a key that types nothing
# (BackSpace) among them, then Enter. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
FILE=$OUT/typed.txt
# BackSpace takes back the X typed before it: only when it acts between the two runs of
# characters does the command write what is expected.
xdotool type --delay 0 "printf 'Ab1 \"Q\" x%s' ENDX"
xdotool key --delay 0 BackSpace
xdotool type --delay 0 " > $FILE"
xdotool key --delay 0 Return
for _ in $(seq 1 100); do [ -s "$FILE" ] && break; sleep 0.1; done
echo "typed=$(cat "$FILE" 2>/dev/null)"
kill $PID $WM 2>/dev/null
wait 2>/dev/null
