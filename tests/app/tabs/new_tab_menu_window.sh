#!/bin/bash
# The new-tab menu in the real window: the title bar's "+" opens it, a right-click on a tab
# config marks it the default (the marker file on disk) and the menu stays open; a second
# right-click clears it. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
conf="${APPDATA:+$APPDATA/drav/config}"
conf="${conf:-$HOME/.drav}"
mkdir -p "$conf/tab_configs"
printf 'name = "Zed layout"\n\n[[panes]]\nid = "main"\ntype = "terminal"\ndirectory = "~"\ncommands = []\n' \
  > "$conf/tab_configs/zed.toml"
marker="$conf/default_tab_config"
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$win")"
. "$(dirname "$0")/../../support/screen_box.sh"
find_disc
# The "+" sits two buttons left of the account disc.
open_menu_at $(((dx0 + dx1) / 2 - 56)) $(((dy0 + dy1) / 2))
echo "menu=$menu"
# Agent and Terminal (26 each), a 9-point divider, then the config's row.
xdotool mousemove $((X + mx0 + 100)) $((Y + my0 + 6 + 26 + 26 + 9 + 13))
sleep 0.3
xdotool click 3
set_to=""
end=$((SECONDS + 60))
while [ "$SECONDS" -lt "$end" ]; do
  set_to=$(cat "$marker" 2>/dev/null)
  [ -n "$set_to" ] && break
  sleep 0.2
done
echo "marker=$set_to"
echo "still_open=$([ "$(find_box 34 34 34 40 $HEIGHT)" != none ] && echo yes || echo no)"
xdotool click 3
cleared=no
end=$((SECONDS + 60))
while [ "$SECONDS" -lt "$end" ]; do
  [ -z "$(cat "$marker" 2>/dev/null)" ] && { cleared=yes; break; }
  sleep 0.2
done
echo "cleared=$cleared"
# The open menu would take the close button's first click for itself: a click on the title
# bar's empty fill closes it.
click $((X + 160)) $((Y + 8))
for _ in $(seq 1 50); do [ "$(find_box 34 34 34 40 $HEIGHT)" = none ] && break; sleep 0.1; done
close_by_button || kill -9 $PID
kill $WM 2>/dev/null
