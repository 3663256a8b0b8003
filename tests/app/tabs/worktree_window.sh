#!/bin/bash
# Tracking the window's folder and making a worktree of it in the real window: the title bar's
# "+" opens the new-tab menu, "Track this repo for worktrees" writes repos.json, and the menu's
# worktree row then makes a worktree in the managed folder. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
conf="${APPDATA:+$APPDATA/drav/config}"
conf="${conf:-$HOME/.drav}"
# No seeded tab configs: the menu's rows stay where the offsets below expect them.
mkdir -p "$conf/tab_configs" "$HOME/work"
repo="$HOME/work"
git -C "$repo" init -q -b main
git -C "$repo" -c user.email=a@b -c user.name=t commit -q --allow-empty -m first
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$win")"
. "$(dirname "$0")/../../support/screen_box.sh"
find_disc
# Opens the menu and clicks its first row under the divider (Agent and Terminal, 26 each,
# then the 9-point divider).
click_first_row_below_divider() {
  local menu
  open_menu_at $(((dx0 + dx1) / 2 - 56)) $(((dy0 + dy1) / 2))
  # The menu follows the refresh live: the repository rows (a divider and a row, 35 points)
  # make it about 164 points tall instead of 129; wait for them.
  local end=$((SECONDS + 60))
  while [ "$menu" != none ] && [ $((my1 - my0)) -lt 150 ] && [ "$SECONDS" -lt "$end" ]; do
    sleep 0.2
    menu=$(find_box 34 34 34 40 $HEIGHT)
    read -r mx0 my0 mx1 my1 <<<"$menu"
  done
  echo "menu=$menu"
  xdotool mousemove $((X + mx0 + 100)) $((Y + my0 + 6 + 26 + 26 + 9 + 13))
  sleep 0.3
  xdotool click 1
}
# The first refresh finds the repository of the window's folder; the offer shows after it.
click_first_row_below_divider
tracked=no
end=$((SECONDS + 60))
while [ "$SECONDS" -lt "$end" ]; do
  grep -qF "\"$repo\"" "$conf/repos.json" 2>/dev/null && { tracked=yes; break; }
  sleep 0.2
done
echo "tracked=$tracked"
# The restarted refresh brings the list back: the row becomes "Worktree: work" (the offer
# goes) and the menu keeps its height. A click before that answer lands on the offer again,
# which only tracks the folder once more, so the menu is tried again then.
made=""
for _ in 1 2 3 4 5; do
  sleep 1
  click_first_row_below_divider
  end=$((SECONDS + 20))
  while [ "$SECONDS" -lt "$end" ]; do
    made=$(git -C "$repo" worktree list --porcelain | sed -n "s|^worktree \($conf/worktrees/work/.*\)|\1|p" | head -1)
    [ -n "$made" ] && break
    sleep 0.2
  done
  [ -n "$made" ] && break
done
echo "worktree=$made"
[ -n "$made" ] && echo "branch=$(git -C "$made" rev-parse --abbrev-ref HEAD)" && echo "leaf=$(basename "$made")"
echo "conf=$conf"
close_by_button || kill -9 $PID
kill $WM 2>/dev/null
