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
  local r g b
  read -r r g b <<<"$(xpixels at "$1" "$2")"
  [ -n "$b" ] && printf '#%02X%02X%02X\n' "$r" "$g" "$b"
}
sleep 1
send_prompt
# The palette's command needs the saved conversation; the answer may still be saving, so the
# command is tried again.
data="${XDG_DATA_HOME:+$XDG_DATA_HOME/drav}"
data="${data:-$HOME/.local/share/drav}"
for _ in $(seq 1 100); do
  ls "$data"/accounts/*/conversations/*.json >/dev/null 2>&1 && break
  sleep 0.1
done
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
