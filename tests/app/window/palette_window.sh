#!/bin/bash
# The command palette in the real window: Ctrl+Shift+P, a fuzzy query and Enter run a command.
# Prints the tab settings file before and after "Toggle Vertical Tabs" ran.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
conf="${APPDATA:+$APPDATA/drav/config}"
conf="${conf:-$HOME/.drav}"
tabs_file="$conf/tab_settings.json"
before=$(cat "$tabs_file" 2>/dev/null)
echo "before=${before:-none}"
xdotool key --window "$win" ctrl+shift+p
sleep 0.5
# Not a substring of any command name: only the fuzzy rule ranks "Toggle Vertical Tabs" first.
xdotool type --delay 40 'tvt'
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$win")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUT/palette.png"
# The selected row's fill, the accent in both themes, below the title bar (whose account disc
# shares the colour).
convert "$OUT/palette.png" -depth 8 rgb:"$OUT/palette.rgb" 2>/dev/null
echo "selected_fill=$(python3 - "$OUT/palette.rgb" "$WIDTH" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
w = int(sys.argv[2])
h = len(d) // (3 * w)
want = bytes((2, 38, 251))
print(sum(1 for y in range(82, h) for x in range(w) if d[(y * w + x) * 3:(y * w + x) * 3 + 3] == want))
PY
)"
xdotool key Return
for _ in $(seq 1 100); do [ "$(cat "$tabs_file" 2>/dev/null)" != "$before" ] && break; sleep 0.1; done
echo "after=$(tr -d '\n' < "$tabs_file" 2>/dev/null)"
close_by_button || kill -9 $PID
kill $WM 2>/dev/null
