#!/bin/bash
# The review panel's git actions driven by the user's clicks in the real window: Discard all
# (two clicks), then a commit typed into the commit box. The repository is checked by the test.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
eval "$(xdotool getwindowgeometry --shell "$win")"
. "$(dirname "$0")/../../support/review_panel.sh"
# panel_count R G B: as count, of the screen itself (no shot), in the panel's half of the window.
panel_count() { xpixels count "$((WIDTH - WIDTH / 2))x${HEIGHT}+$((X + WIDTH / 2))+${Y}" "$1" "$2" "$3" | cut -d' ' -f1; }
# eye_shot NAME: a shot only for a look by eye, taken when SHOT_DIR names a folder for it.
eye_shot() { [ -z "${SHOT_DIR:-}" ] || import -window root "$SHOT_DIR/$1.png" 2>/dev/null; }
sleep 1
xdotool key --window "$win" ctrl+shift+equal
# The card's added row is painted once the first refresh has come.
wait_for '[ "$(panel_count 14 43 28)" -gt 100 ]'
echo "added_row=$(panel_count 14 43 28)"
echo "removed_row=$(panel_count 51 20 22)"
# Discard all: the first click arms it, the second runs it.
click_at $((WIDTH - 16 - 55)) $((TOP + 57))
click_at $((WIDTH - 16 - 55)) $((TOP + 57))
wait_for '[ -z "$(cd "$HOME/work" && git status --porcelain --untracked-files=no)" ]'
echo "discarded=$?"
eye_shot discarded
echo "added_after_discard=$(panel_count 14 43 28)"
# A new change, the header's Refresh, then the commit box.
printf 'three\n' > "$HOME/work/a.txt"
click_at $((WIDTH - 74 - 39)) $((TOP + 17))
wait_for '[ "$(panel_count 51 20 22)" -gt 100 ]'
click_at $((WIDTH - 16 - 110 - 8 - 43)) $((TOP + 57))
sleep 0.5
xdotool type --window "$win" --delay 40 "window commit"
eye_shot typed
xdotool key --window "$win" Return
wait_for '[ "$(cd "$HOME/work" && git log -1 --format=%s)" = "window commit" ]'
echo "committed=$?"
close_by_button || kill -9 $PID
kill $WM 2>/dev/null
