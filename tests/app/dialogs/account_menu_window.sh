#!/bin/bash
# Opens the account menu of the real window by clicking the account disc in the title bar under
# the X server xvfb-run started, finds the menu's framed fill, then closes it with Escape.
# Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$win")"
. "$(dirname "$0")/dialog_window_common.sh"
echo "before=$(find_colour 34 34 34 $((Y + 40)) 800)"
open_account_menu
if [ "$menu" != none ]; then
  read -r mx0 my0 mx1 my1 <<<"$menu"
  # Just left of the fill: the one-point outline; below it: the shadow over the window.
  echo "outline=$(pixel $((mx0 - 1)) $(((my0 + my1) / 2)))"
  echo "shadow=$(pixel $(((mx0 + mx1) / 2)) $((my1 + 4)))"
  echo "beyond=$(pixel $(((mx0 + mx1) / 2)) $((my1 + 40)))"
  import -window root "$OUT/account_menu.png" 2>/dev/null
fi
xdotool key --window "$win" Escape
closed=no
for _ in $(seq 1 30); do
  sleep 0.2
  [ "$(find_colour 34 34 34 $((Y + 40)) 800)" = none ] && { closed=yes; break; }
done
echo "closed=$closed"
stop_drav
