#!/bin/bash
# The two shortcut windows in the real window: Ctrl+/ docks the quick reference on the right,
# Escape closes it; the account menu's row opens the full list, whose search narrows it.
# Counts the key caps' and the stripes' fills in screenshots. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$win")"
# count NAME R G B X0 Y0 X1 Y1: pixels of that colour in the box (window coordinates).
count() {
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUT/$1.png" 2>/dev/null
  convert "$OUT/$1.png" -depth 8 rgb:"$OUT/$1.rgb" 2>/dev/null
  python3 - "$OUT/$1.rgb" "$WIDTH" "$2" "$3" "$4" "$5" "$6" "$7" "$8" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
w = int(sys.argv[2])
want = bytes(int(v) for v in sys.argv[3:6])
x0, y0, x1, y1 = (int(v) for v in sys.argv[6:10])
n = 0
for y in range(y0, min(y1, len(d) // (3 * w))):
    row = d[y * w * 3:(y + 1) * w * 3]
    n += sum(1 for x in range(x0, min(x1, w)) if row[x * 3:x * 3 + 3] == want)
print(n)
PY
}
# wait_count NAME CMP LIMIT R G B box...: looks until the count compares so, or 60 s pass.
wait_count() {
  local name=$1 cmp=$2 limit=$3 n=0 end=$((SECONDS + 60))
  shift 3
  while [ "$SECONDS" -lt "$end" ]; do
    n=$(count "$name" "$@")
    [ "$n" "$cmp" "$limit" ] && break
    sleep 0.3
  done
  echo "$n"
}
right=$((WIDTH - 300))
# The dark theme's key cap fill in the right-hand 300 points below the title bar.
echo "caps_before=$(count caps_before 42 42 42 $right 40 $WIDTH $HEIGHT)"
xdotool key --window "$win" ctrl+slash
echo "caps_open=$(wait_count caps_open -gt 3000 42 42 42 $right 40 $WIDTH $HEIGHT)"
xdotool key --window "$win" Escape
echo "caps_closed=$(wait_count caps_closed -lt 500 42 42 42 $right 40 $WIDTH $HEIGHT)"
left=$((WIDTH / 2 - 300))
echo "list_before=$(count list_before 42 42 42 $left 60 $((left + 600)) $HEIGHT)"
# The full list, from the account menu's "Keyboard shortcuts" row: the dark menu fill's box
# gives the menu, and the row is found by its hover fill, the accent blue.
find_box() {
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUT/box.png" 2>/dev/null
  convert "$OUT/box.png" -depth 8 rgb:"$OUT/box.rgb" 2>/dev/null
  python3 - "$OUT/box.rgb" "$WIDTH" "$1" "$2" "$3" "$4" "$5" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
w = int(sys.argv[2])
want = bytes(int(v) for v in sys.argv[3:6])
y0, y1 = int(sys.argv[6]), int(sys.argv[7])
xs, ys = [], []
for y in range(y0, min(y1, len(d) // (3 * w))):
    row = d[y * w * 3:(y + 1) * w * 3]
    run = 0
    for x in range(w):
        if row[x * 3:x * 3 + 3] == want:
            run += 1
            if run >= 12:
                xs.append(x); ys.append(y)
        else:
            run = 0
print(f"{min(xs)} {min(ys)} {max(xs)} {max(ys)}" if xs else "none")
PY
}
disc=none
for _ in $(seq 1 50); do
  disc=$(find_box 2 38 251 0 40)
  [ "$disc" != none ] && break
  sleep 0.2
done
echo "disc=$disc"
read -r dx0 dy0 dx1 dy1 <<<"$disc"
xdotool mousemove $((X + (dx0 + dx1) / 2)) $((Y + (dy0 + dy1) / 2))
sleep 0.2
xdotool click 1
menu=none
for _ in $(seq 1 50); do
  sleep 0.2
  menu=$(find_box 34 34 34 40 $HEIGHT)
  [ "$menu" != none ] && break
done
echo "menu=$menu"
read -r mx0 my0 mx1 my1 <<<"$menu"
# Signed out, the menu ends with "Keyboard shortcuts", a rule, "Documentation", "Feedback",
# "View app data", a rule, "Provider keys (BYOK)" and "Billing and Usage" (26-point rows,
# 9-point rules, 8 below the last row): the row's centre is 169 above the fill's bottom.
xdotool mousemove $((X + (mx0 + mx1) / 2)) $((Y + my1 - 169))
sleep 0.3
xdotool click 1
# The full list: the dark theme's key cap fill in the middle 600 points of the window.
echo "list_caps=$(wait_count list_open -gt 8000 42 42 42 $left 60 $((left + 600)) $HEIGHT)"
# Only the two splits match: six caps stay.
xdotool type --delay 60 'split'
echo "list_split=$(wait_count list_split -lt 3000 42 42 42 $left 60 $((left + 600)) $HEIGHT)"
xdotool key --window "$win" Escape
echo "list_closed=$(wait_count list_closed -lt 500 42 42 42 $left 60 $((left + 600)) $HEIGHT)"
close_by_button || kill -9 $PID
kill $WM 2>/dev/null
