#!/bin/bash
# Attached output in the real window, against the fake relay ($RELAY_LOG): a command prints a
# file holding the line "touch RAN"; Ctrl+Up attaches its command and output to the prompt and
# Enter hands them on. In a second tab the same with Shift+Enter; in a third a typed command
# runs on a plain Enter. Prints key=value lines:
#   hint_before_KEY=, hint_KEY=  the text under the prompt before and after the attach, read
#            with tesseract
#   turns=   the turns that reached the relay after each hand-over
#   ran=     whether the file RAN exists; runs= how often the attached command has run
#   typed=   whether the typed command ran
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../support/start_drav.sh"
start_shell_window "$DRAV" "$OUT"
W=$HOME/work
printf 'touch RAN\n' > "$W/notes.txt"
WIN="${WIDTH}x${HEIGHT}+$X+$Y"
# The key hints: the row under the prompt box, right of the tab list.
HINTS="600x26+$((X + 250))+$((Y + HEIGHT - 34))"
say() { xdotool type --delay 30 "$1"; sleep 0.3; xdotool key Return; }
runs() {
  local n
  n=$(wc -l < "$W/runs.txt" 2>/dev/null)
  echo "${n:-0}"
}
turns() {
  local n
  n=$(grep -c '"turn_start' "$RELAY_LOG" 2>/dev/null)
  echo "${n:-0}"
}
# hint_text NAME CTRL: the key hints read with tesseract, once they name the hand-over to the
# agent, with "ctrl" in front (CTRL yes) or without it (no); up to 30 s.
hint_text() {
  local text=""
  for _ in $(seq 1 30); do
    "$TOOLS/xpixels" rgb "$HINTS" > "$OUT/hints.rgb"
    convert -size 600x26 -depth 8 "rgb:$OUT/hints.rgb" -resize 400% -negate "$OUT/hints-$1.png" 2>/dev/null
    text=$(ocr "$OUT/hints-$1.png" - --psm 7 2>/dev/null | tr '\n' ' ')
    # The reader takes "ctrl" for "ctri" now and then.
    if [[ "$text" == *"to the agent"* ]]; then
      [[ "$text" == *ctr* ]] && [ "$2" = yes ] && break
      [[ "$text" != *ctr* ]] && [ "$2" = no ] && break
    fi
    sleep 1
  done
  echo "$text"
}
# attach_and_send KEY: the command that prints the file, its output attached with Ctrl+Up, then
# KEY; prints the hint read before KEY.
attach_and_send() {
  local before
  before=$(runs)
  say 'echo once >> runs.txt; cat notes.txt'
  wait_until "[ \"\$(runs)\" -gt $before ]" 300 || echo "command_ran=no"
  wait_settled "$WIN" 2
  echo "hint_before_$1=$(hint_text "before-$1" yes)"
  xdotool key ctrl+Up
  echo "hint_$1=$(hint_text "$1" no)"
  import -window root "$OUT/attached-$1.png" 2>/dev/null
  before=$(turns)
  xdotool key "$1"
  wait_until "[ \"\$(turns)\" -gt $before ]" 600 || echo "turn_$1=no"
  # A line run in the shell would have done its work by now.
  sleep 2
  echo "turns_$1=$(turns)"
  echo "ran_$1=$([ -e "$W/RAN" ] && echo yes || echo no)"
  echo "runs_$1=$(runs)"
  import -window root "$OUT/sent-$1.png" 2>/dev/null
}
attach_and_send Return
# A fresh terminal tab for the next key.
new_tab() {
  local was
  was=$(area_hash "$WIN")
  xdotool key ctrl+shift+t
  wait_until "[ \"\$(area_hash '$WIN')\" != '$was' ]" || echo "new_tab=no"
  wait_settled "$WIN" 2
}
new_tab
attach_and_send shift+Return
new_tab
say 'touch TYPED'
wait_until "[ -e '$W/TYPED' ]" 300
echo "typed=$([ -e "$W/TYPED" ] && echo yes || echo no)"
stop_drav
echo "done=yes"
