#!/bin/bash
# The code review panel in the real window: the review chord opens it beside the panes in a
# repository, the same chord closes it. Prints the lit pixels of the panel's caption row.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
eval "$(xdotool getwindowgeometry --shell "$win")"
shot() {
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUT/$1.png"
  convert "$OUT/$1.png" -depth 8 rgb:"$OUT/$1.rgb" 2>/dev/null
}
# Lit pixels of the strip under the title bar in the right half: the panel's caption row, empty
# terminal rows while the panel is closed.
lit() {
  python3 - "$OUT/$1.rgb" "$WIDTH" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
w = int(sys.argv[2])
n = 0
for y in range(40, 72):
    for x in range(w // 2, w - 4):
        i = (y * w + x) * 3
        n += max(d[i:i + 3]) > 90
print(n)
PY
}
# Pixels of the success green in the title row's right part, left of Refresh: the status label
# once the server has answered.
green() {
  python3 - "$OUT/$1.rgb" "$WIDTH" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
w = int(sys.argv[2])
n = 0
for y in range(36, 76):
    for x in range(w - 300, w - 4):
        r, g, b = d[(y * w + x) * 3:(y * w + x) * 3 + 3]
        n += 140 <= r <= 215 and g >= 215 and 80 <= b <= 150
print(n)
PY
}
sleep 1
shot closed
xdotool key --window "$win" ctrl+shift+equal
sleep 1.5
shot open
echo "green_before=$(green open)"
# The language bar's button: 12 points inside the panel's right edge, centred on the 30-point bar.
xdotool mousemove --window "$win" $((WIDTH - 12 - 81)) $((HEIGHT - 15))
sleep 0.2
xdotool mousedown 1
sleep 0.1
xdotool mouseup 1
# Polled on the screen itself (the same test as green's), the shot kept once it shows.
g=0
for _ in $(seq 1 300); do
  sleep 0.2
  read -r g _ <<<"$(xpixels range "296x40+$((X + WIDTH - 300))+$((Y + 36))" 140 215 215 255 80 150)"
  [ "${g:-0}" -gt 0 ] && break
done
shot enabled
echo "green_after=$(green enabled)"
xdotool key --window "$win" ctrl+shift+equal
# The caption row's lit pixels (as lit counts them) read off the screen until they are gone,
# for half a minute at the most; the shot then tells.
for _ in $(seq 1 150); do
  [ "$(xpixels dump "$((WIDTH - 4 - WIDTH / 2))x32+$((X + WIDTH / 2))+$((Y + 40))" 91 | wc -l)" -eq 0 ] && break
  sleep 0.2
done
shot closed_again
echo "lit_closed=$(lit closed)"
echo "lit_open=$(lit open)"
echo "lit_closed_again=$(lit closed_again)"
close_by_button || kill -9 $PID
kill $WM 2>/dev/null
