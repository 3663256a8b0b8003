#!/bin/bash
# The update dialog in the real window. DRAV_FAKE_UPDATE makes the window offer a release; the
# account menu's update row is found by its text colour and clicked; the install flow then runs the
# real check against DRAV_UPDATE_API (a loopback server with nothing newer), so the dialog ends
# in its failure view. Prints the row's pixels, and the dialog's failure-text and primary-button
# pixels in a screenshot.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
sleep 1
eval "$(xdotool getwindowgeometry --shell "$win")"
shot() {
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUT/$1.png"
  convert "$OUT/$1.png" -depth 8 rgb:"$OUT/$1.rgb" 2>/dev/null
}
# Pixels within 12 of one colour in a band of rows: "count mean_x mean_y".
count() {
  python3 - "$OUT/$1.rgb" "$WIDTH" "$2" "$3" "$4" "$5" "$6" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
w = int(sys.argv[2]); h = len(d) // (3 * w)
want = bytes(int(v) for v in sys.argv[3:6])
y0, y1 = (int(v) for v in sys.argv[6].split(':')) if ':' in sys.argv[6] else (0, h)
pts = []
for y in range(max(0, y0), min(h, y1)):
    row = d[y * w * 3:(y + 1) * w * 3]
    for x in range(w):
        px = row[x * 3:x * 3 + 3]
        if all(abs(px[i] - want[i]) <= 12 for i in range(3)):
            pts.append((x, y))
# The leftmost group only (the avatar's presence dot shares the colour further right).
left = [p for p in pts if pts and p[0] <= min(q[0] for q in pts) + 70]
n = len(left)
print(len(pts), sum(p[0] for p in left) // n if n else -1, sum(p[1] for p in left) // n if n else -1)
PY
}
# near Y0 Y1 R G B: how many pixels within 12 of that colour lie in those window rows, read
# from the screen directly (a shot takes seconds on a loaded machine).
near() {
  local n lo=() c
  for c in "$3" "$4" "$5"; do lo+=($((c > 12 ? c - 12 : 0)) $((c < 243 ? c + 12 : 255))); done
  read -r n _ <<<"$(xpixels range "${WIDTH}x$(($2 - $1))+${X}+$((Y + $1))" "${lo[@]}")"
  echo "${n:-0}"
}
# The account disc opens the account menu; its "Update and relaunch Drav" row is the one
# drawn in the success green below the title bar.
xdotool mousemove $((X + WIDTH - 157)) $((Y + 17)) click 1
sleep 1
shot menu
# The menu hangs from the disc: its update row is the second, 84 points down.
menu_open=$(python3 -c "
d = open('$OUT/menu.rgb', 'rb').read(); w = $WIDTH; x, y = w - 200, 150
print('yes' if d[(y * w + x) * 3] > 30 else 'no')")
echo "menu_open=$menu_open"
xdotool mousemove $((X + WIDTH - 280)) $((Y + 84)) click 1
failed=no
for _ in $(seq 1 150); do
  sleep 0.2
  m=$(near $((HEIGHT / 4)) $((HEIGHT * 3 / 4)) 208 106 106)
  [ "$m" -gt 3 ] && { failed=yes; break; }
done
shot dialog
echo "failure_text_pixels=$m"
read -r b bx by <<<"$(count dialog 180 250 114 "$((HEIGHT / 4)):$((HEIGHT * 3 / 4))" x)"
echo "primary_button_pixels=$b"
echo "dialog_failed=$failed"
# "Close" sits 8 points right of the primary button's right edge; pressing it takes the dialog away.
right=$(python3 - "$OUT/dialog.rgb" "$WIDTH" "$HEIGHT" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
w, h = int(sys.argv[2]), int(sys.argv[3])
xs = [x for y in range(h // 4, h * 3 // 4) for x in range(w)
      if all(abs(d[(y * w + x) * 3 + i] - (180, 250, 114)[i]) <= 12 for i in range(3))]
print(max(xs) if xs else -1)
PY
)
echo "primary_right=$right"
closed=no
if [ "$failed" = yes ] && [ "$right" -ge 0 ]; then
  xdotool mousemove $((X + right + 8 + 20)) $((Y + by))
  sleep 0.4
  xdotool mousedown 1
  sleep 0.3
  xdotool mouseup 1
  for _ in $(seq 1 150); do
    sleep 0.2
    c=$(near $((HEIGHT / 4)) $((HEIGHT * 3 / 4)) 208 106 106)
    [ "$c" -eq 0 ] && { closed=yes; break; }
  done
  echo "after_close_failure_pixels=$c"
fi
echo "dialog_closed=$closed"
# A closed dialog lets a new install request start a new flow, which fails the same way; a
# dialog that stayed open (only hidden) would take the request instead.
reopened=no
if [ "$closed" = yes ]; then
  xdotool mousemove $((X + WIDTH - 157)) $((Y + 17)) click 1
  sleep 1
  xdotool mousemove $((X + WIDTH - 280)) $((Y + 84)) click 1
  for _ in $(seq 1 150); do
    sleep 0.2
    m=$(near $((HEIGHT / 4)) $((HEIGHT * 3 / 4)) 208 106 106)
    [ "$m" -gt 3 ] && { reopened=yes; break; }
  done
fi
echo "dialog_reopened=$reopened"
kill -9 $PID
kill $WM 2>/dev/null
exit 0
