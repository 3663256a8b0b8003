#!/bin/bash
# Drives the real window's chip bar in a git repository whose branch and folder names are
# shell syntax: the branch picker and the folder picker run their choices through real bash.
# Prints key=value lines.
#   chip_bar_window.sh DRAV OUT
# OUT/chips.png: the chip row; OUT/branches.png: the branch picker open; OUT/dirN.png: the
# folder picker with its search typed.
set -u
DRAV=$1
OUT=$2
W=$HOME/work
mkdir -p "$W"
(
  cd "$W" || exit 1
  git init -q -b main .
  git -c user.email=t@example.com -c user.name=t commit -q --allow-empty -m first
  git branch 'feat/a&b|c'
  git branch 'x$(touch${IFS}PWNED)'
  git branch -- '-x' 2>/dev/null || git update-ref 'refs/heads/-x' HEAD
  mkdir -p 'a;touch PWNED2' "it's" '~'
)
. "$(dirname "$0")/../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false,"cursor_blink":false,"ai_ghost":false}'
say() { xdotool type --delay 30 "$1"; sleep 0.3; xdotool key Return; }
wait_for() {
  for _ in $(seq 1 600); do eval "$1" && return 0; sleep 0.1; done
  return 1
}
eval "$(xdotool getwindowgeometry --shell "$win")"
head() { git -C "$W" rev-parse --abbrev-ref HEAD 2>/dev/null; }
# The chip row sits 80 above the window's bottom: the folder chip "~/work" first, then the git
# chip, whose branch half starts 75 to the right of the folder chip's start.
CY=$((Y + HEIGHT - 80))
DIRX=$((X + 285))
GITX=$((X + 365))
CHIPS="440x26+$((X + 260))+$((CY - 13))"
FOLDER_CHIP="75x26+$((X + 262))+$((CY - 13))"
GIT_CHIP="120x26+$((X + 338))+$((CY - 13))"
PICKER="760x320+$X+$((CY - 330))"
# The pointer rests over the empty output while the chips are compared, so no hover shows.
park() { xdotool mousemove $((X + 760)) $((Y + 250)); }
# The pickers mark their chosen row in the accent blue.
picker_open() { [ "$(xpixels count "$PICKER" 2 38 251 | cut -d' ' -f1)" -gt 0 ]; }
# open_picker X: one click on the chip at X; then waits for its picker to show.
open_picker() {
  xdotool mousemove "$1" $CY
  xdotool click 1
  wait_for picker_open || echo "picker_opened=no"
}
# The git chip's branch name, in the chip green, is drawn once the pane read the repository.
wait_for '[ "$(xpixels count "$GIT_CHIP" 180 250 114 | cut -d" " -f1)" -gt 0 ]' || echo "git_chip=no"
park
wait_settled "$CHIPS"
folder_home=$(area_hash "$FOLDER_CHIP")
import -window root "$OUT/chips.png"
pick_branch() {
  local before
  before=$(area_hash "$GIT_CHIP")
  open_picker $GITX
  xdotool type --delay 40 -- "$1"
  wait_settled "$PICKER"
  [ "${2:-}" = shot ] && import -window root "$OUT/branches.png"
  xdotool key Return
  wait_for '! picker_open'
  park
  # The chip shows the branch checked out before the next pick.
  [ "${2:-}" = same ] || wait_for '[ "$(area_hash "$GIT_CHIP")" != "$before" ]'
  wait_settled "$CHIPS"
}
pick_branch 'PWNED' shot
wait_for '[ "$(head)" = "x\$(touch\${IFS}PWNED)" ]'
echo "head1=$(head)"
pick_branch 'a&b'
wait_for '[ "$(head)" = "feat/a&b|c" ]'
echo "head2=$(head)"
pick_branch '-x' same
# Whatever that pick sent the shell ran before this line does.
say 'echo >> "$HOME/marks.txt"'
wait_for '[ -s "$HOME/marks.txt" ]'
echo "head3=$(head)"
pick_dir() {
  open_picker $DIRX
  xdotool type --delay 40 -- "$1"
  wait_settled "$PICKER"
  import -window root "$OUT/dir$2.png"
  xdotool key Return
  wait_for '! picker_open'
  park
  say 'pwd >> "$HOME/pwds.txt"'
  wait_for "[ \$(cat \"\$HOME/pwds.txt\" 2>/dev/null | wc -l) -ge $2 ]"
  say 'cd ..'
  # Back in ~/work, the folder chip shows that again.
  wait_for '[ "$(area_hash "$FOLDER_CHIP")" = "$folder_home" ]'
  wait_settled "$CHIPS"
}
pick_dir 'touch' 1
pick_dir "it" 2
pick_dir '~' 3
echo "pwds=$(sed "s|^$W|W|" "$HOME/pwds.txt" | tr '\n' '|')"
echo "pwned=$(find "$HOME" -name 'PWNED*' | wc -l)"
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
