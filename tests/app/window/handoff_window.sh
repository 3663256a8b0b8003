#!/bin/bash
# A hand-off from the real window: a prompt answered by the fake relay, then the palette's
# "Continue on My Phone"; the form confirms itself once the folder is checked and the fake
# relay's account books and launches the run. Prints key=value lines; the pixel lines are
# the sheet's fill beside the dialog's left edge, before and after Escape.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{}'
eval "$(xdotool getwindowgeometry --shell "$win")"
pixel() {
  import -window root -crop "1x1+$1+$2" +repage -depth 8 txt:- 2>/dev/null | tail -n 1 | grep -o '#[0-9A-Fa-f]\{6\}' | head -1
}
sleep 1
send_prompt
sleep 3
# The palette's command; the answer may still be saving, so the command is tried again.
launched=no
for _ in $(seq 1 10); do
  xdotool key --window "$win" ctrl+shift+p
  sleep 0.6
  xdotool type --delay 40 'Continue on My Phone'
  sleep 0.5
  xdotool key Return
  for _ in $(seq 1 100); do
    grep -q '/launch' "$RELAY_LOG" 2>/dev/null && { launched=yes; break 2; }
    sleep 0.2
  done
  xdotool key Escape
done
echo "launched=$launched"
# The done view comes with the record saved in the conversation; the window's centre row
# crosses the sheet's left margin. Escape closes the done view (not the running one).
for _ in $(seq 1 300); do grep -rqs --include='*.json' '"job-7"' "$HOME" && break; sleep 0.1; done
sleep 0.5
import -window root "$OUT/handoff.png" 2>/dev/null
echo "sheet=$(pixel $((X + WIDTH / 2 - 228)) $((Y + HEIGHT / 2)))"
xdotool key --window "$win" Escape
after=""
for _ in $(seq 1 300); do
  after=$(pixel $((X + WIDTH / 2 - 228)) $((Y + HEIGHT / 2)))
  [ -n "$after" ] && [ "$after" != "#1D1D1D" ] && break
  sleep 0.1
done
echo "after_escape=$after"
stop_drav
echo "done=yes"
