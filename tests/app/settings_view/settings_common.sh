# Sourced by the settings window's scripts: starts drav in the shell (no agent first) under the
# X server xvfb-run started, and gives `conf` (its settings folder), the window's X, Y, WIDTH
# and HEIGHT, and `click X Y`.
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
conf="${APPDATA:+$APPDATA/drav/config}"
conf="${conf:-$HOME/.drav}"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$win")"
click() {
  xdotool mousemove "$1" "$2"
  sleep 0.2
  xdotool mousedown 1
  sleep 0.1
  xdotool mouseup 1
}
# find_colour_at R G B MIN_X MIN_Y: takes a screenshot and prints the bounding box "x0 y0 x1 y1"
# of runs of 12 or more pixels of that colour below and right of the point (so the edges of
# text drawn in it do not count), or "none".
find_colour_at() {
  import -window root "$OUT/screen.png" 2>/dev/null
  convert "$OUT/screen.png" -depth 8 rgb:"$OUT/screen.rgb" 2>/dev/null
  python3 - "$OUT/screen.rgb" "$@" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
w, h = 1280, 800
want = bytes([int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])])
min_x, min_y = int(sys.argv[5]), int(sys.argv[6])
xs, ys = [], []
for y in range(min_y, h):
    row = data[y * w * 3:(y + 1) * w * 3]
    run = 0
    for x in range(min_x, w):
        if row[x * 3:x * 3 + 3] == want:
            run += 1
            if run == 12:
                xs.append(x - 11); ys.append(y)
            if run >= 12:
                xs.append(x)
        else:
            run = 0
print(f"{min(xs)} {min(ys)} {max(xs)} {max(ys)}" if xs else "none")
PY
}
# Ends drav (hard after five seconds) and the window manager.
stop_drav() {
  kill $PID 2>/dev/null
  for _ in $(seq 1 100); do kill -0 $PID 2>/dev/null || break; sleep 0.05; done
  kill -9 $PID 2>/dev/null
  kill $WM 2>/dev/null
}
# Ctrl+comma, then waits for the page list's blue row (Account): prints "opened=yes" and sets
# rx0 ry0 rx1 ry1 to that row's box, or prints "opened=no" and ends the script.
open_settings_window() {
  xdotool key --window "$win" ctrl+comma
  local row=none
  for _ in $(seq 1 50); do
    row=$(find_colour_at 2 38 251 $X $((Y + 40)))
    [ "$row" != none ] && break
    sleep 0.2
  done
  echo "opened=$([ "$row" != none ] && echo yes || echo no)"
  [ "$row" = none ] && { stop_drav; exit 1; }
  read -r rx0 ry0 rx1 ry1 <<<"$row"
}
# setting KEY: the top-level value in settings.json as python prints it.
setting() {
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get(sys.argv[2]))' "$conf/settings.json" "$1" 2>/dev/null
}
