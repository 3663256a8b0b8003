#!/bin/bash
# A hand-off from the real window: a prompt answered by the fake relay, then the palette's
# "Continue on My Phone"; the form confirms itself once the folder is checked and the fake
# relay's account books and launches the run. Prints key=value lines; the pixel lines are
# the sheet's fill beside the dialog's left edge, before and after Escape.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
. "$(dirname "$0")/steady_input.sh"
start_drav "$DRAV" "$OUT" '{}'
eval "$(xdotool getwindowgeometry --shell "$win")"
pixel() {
  local r g b
  read -r r g b <<<"$(xpixels at "$1" "$2")"
  [ -n "$b" ] && printf '#%02X%02X%02X\n' "$r" "$g" "$b"
}
wait_prompt_box || echo "prompt_box=no"
send_prompt
# The command hands off the pane's saved conversation once its turn has ended: it waits for
# the answer's ending on disk (saved as the turn ends).
data="${XDG_DATA_HOME:+$XDG_DATA_HOME/drav}"
data="${data:-$HOME/.local/share/drav}"
answered() { grep -qs '"ended_at_epoch"' "$data"/accounts/*/conversations/*.json; }
await 60 answered || echo "answer_saved=no"
launched=no
palette_pick 'Continue on My Phone' &&
  await 60 'grep -q /launch "$RELAY_LOG"' && launched=yes
echo "launched=$launched"
# The done view comes with the record saved in the conversation; the window's centre row
# crosses the sheet's left margin. Escape closes the done view (not the running one).
for _ in $(seq 1 300); do grep -rqs --include='*.json' '"job-7"' "$HOME" && break; sleep 0.1; done
sheet_shown() { [ "$(pixel $((X + WIDTH / 2 - 228)) $((Y + HEIGHT / 2)))" = "#1D1D1D" ]; }
await 30 sheet_shown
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
