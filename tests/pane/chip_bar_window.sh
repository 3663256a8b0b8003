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
  for _ in $(seq 1 300); do eval "$1" && return 0; sleep 0.1; done
  return 1
}
eval "$(xdotool getwindowgeometry --shell "$win")"
head() { git -C "$W" rev-parse --abbrev-ref HEAD 2>/dev/null; }
# The chip row sits 80 above the window's bottom: the folder chip "~/work" first, then the git
# chip, whose branch half starts 75 to the right of the folder chip's start.
CY=$((Y + HEIGHT - 80))
DIRX=$((X + 285))
GITX=$((X + 365))
wait_for '[ "$(pgrep -c -P $PID)" -ge 1 ]'
sleep 4
import -window root "$OUT/chips.png"
pick_branch() {
  xdotool mousemove $GITX $CY click 1
  sleep 0.8
  xdotool type --delay 40 -- "$1"
  sleep 0.5
  [ "${2:-}" = shot ] && import -window root "$OUT/branches.png"
  xdotool key Return
}
pick_branch 'PWNED' shot
wait_for '[ "$(head)" = "x\$(touch\${IFS}PWNED)" ]'
echo "head1=$(head)"
sleep 4
pick_branch 'a&b'
wait_for '[ "$(head)" = "feat/a&b|c" ]'
echo "head2=$(head)"
sleep 4
pick_branch '-x'
sleep 3
echo "head3=$(head)"
pick_dir() {
  xdotool mousemove $DIRX $CY click 1
  sleep 0.8
  xdotool type --delay 40 -- "$1"
  sleep 0.5
  import -window root "$OUT/dir$2.png"
  xdotool key Return
  sleep 1
  say 'pwd >> "$HOME/pwds.txt"'
  wait_for "[ \$(cat \"\$HOME/pwds.txt\" 2>/dev/null | wc -l) -ge $2 ]"
  sleep 0.5
  say 'cd ..'
  sleep 1.5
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
