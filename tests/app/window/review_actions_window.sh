#!/bin/bash
# The review panel's git actions driven by the user's clicks in the real window: Discard all
# (two clicks), then a commit typed into the commit box. The repository is checked by the test.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
eval "$(xdotool getwindowgeometry --shell "$win")"
# The panel runs from the title bar's bottom edge to the window's right and bottom edges.
TOP=35
shot() {
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUT/$1.png"
  convert "$OUT/$1.png" -depth 8 rgb:"$OUT/$1.rgb" 2>/dev/null
}
# Pixels of an exact colour in the panel's half of the window.
count() {
  python3 - "$OUT/$1.rgb" "$WIDTH" "$2" "$3" "$4" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
w = int(sys.argv[2]); want = bytes(int(v) for v in sys.argv[3:6])
n = 0
for y in range(len(d) // (3 * w)):
    for x in range(w // 2, w):
        i = (y * w + x) * 3
        n += d[i:i + 3] == want
print(n)
PY
}
click_at() {
  xdotool mousemove --window "$win" "$1" "$2"
  sleep 0.3
  xdotool mousedown 1
  sleep 0.1
  xdotool mouseup 1
  sleep 0.4
}
wait_for() {  # a shell condition, up to 60 s
  for _ in $(seq 1 120); do
    eval "$1" && return 0
    sleep 0.5
  done
  return 1
}
sleep 1
xdotool key --window "$win" ctrl+shift+equal
# The card's added row is painted once the first refresh has come.
wait_for '[ "$(shot card; count card 14 43 28)" -gt 100 ]'
echo "added_row=$(count card 14 43 28)"
echo "removed_row=$(count card 51 20 22)"
# Discard all: the first click arms it, the second runs it.
click_at $((WIDTH - 16 - 55)) $((TOP + 57))
click_at $((WIDTH - 16 - 55)) $((TOP + 57))
wait_for '[ -z "$(cd "$HOME/work" && git status --porcelain --untracked-files=no)" ]'
echo "discarded=$?"
shot discarded
echo "added_after_discard=$(count discarded 14 43 28)"
# A new change, the header's Refresh, then the commit box.
printf 'three\n' > "$HOME/work/a.txt"
click_at $((WIDTH - 74 - 39)) $((TOP + 17))
wait_for '[ "$(shot refreshed; count refreshed 51 20 22)" -gt 100 ]'
click_at $((WIDTH - 16 - 110 - 8 - 43)) $((TOP + 57))
sleep 0.5
xdotool type --window "$win" --delay 40 "window commit"
shot typed
xdotool key --window "$win" Return
wait_for '[ "$(cd "$HOME/work" && git log -1 --format=%s)" = "window commit" ]'
echo "committed=$?"
close_by_button || kill -9 $PID
kill $WM 2>/dev/null
