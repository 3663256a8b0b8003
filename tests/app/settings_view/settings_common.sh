# Sourced by the settings window's scripts: starts drav in the shell (no agent first) under the
# X server xvfb-run started, and gives `conf` (its settings folder), the window's X, Y, WIDTH
# and HEIGHT, and the screen readers of screen_runs.sh.
. "$(dirname "$0")/../../support/start_drav.sh"
. "$(dirname "$0")/../../support/screen_runs.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
conf="${APPDATA:+$APPDATA/drav/config}"
conf="${conf:-$HOME/.drav}"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$win")"
# find_colour_at R G B MIN_X MIN_Y [MAX_Y]: takes a screenshot and prints the bounding box
# "x0 y0 x1 y1" of runs of 12 or more pixels of that colour below and right of the point (so the
# edges of text drawn in it do not count), or "none".
find_colour_at() {
  # Read straight off the screen; the raw copy serves the readers that follow (pixel).
  "$TOOLS/xpixels" raw "$OUT/screen.rgb"
  local max_y=${6:-800}
  "$TOOLS/xpixels" hruns "$((1280 - $4))x$((max_y - $5))+$4+$5" 12 "$1" "$2" "$3" |
    awk 'NR == 1 { x0 = $2; y0 = $1; x1 = $3 } { if ($2 < x0) x0 = $2; if ($3 > x1) x1 = $3; y1 = $1 }
      END { if (NR) print x0, y0, x1, y1; else print "none" }'
}
# find_settled R G B MIN_X MIN_Y [MAX_Y]: find_colour_at once two readings 0.2 apart agree (a
# scrolled page may still be moving; five seconds at the most).
find_settled() {
  local last="" now
  for _ in $(seq 1 25); do
    now=$(find_colour_at "$@")
    [ "$now" = "$last" ] && break
    last=$now
    sleep 0.2
  done
  echo "$now"
}
# open_settings_until TRIES CMD...: Ctrl+comma, then runs CMD every 0.2 s, up to TRIES times,
# until it prints a box: prints "opened=yes" and sets box to it, or prints "opened=no" and ends
# the script.
open_settings_until() {
  local tries=$1
  shift
  xdotool key --window "$win" ctrl+comma
  box=none
  for _ in $(seq 1 "$tries"); do
    box=$("$@")
    [ "$box" != none ] && break
    sleep 0.2
  done
  echo "opened=$([ "$box" != none ] && echo yes || echo no)"
  [ "$box" = none ] && { stop_drav; exit 1; }
}
# Opens the window until the page list's blue row (Account) shows: sets row and rx0 ry0 rx1 ry1
# to that row's box.
open_settings_window() {
  open_settings_until 50 find_colour_at 2 38 251 $X $((Y + 40))
  row=$box
  read -r rx0 ry0 rx1 ry1 <<<"$row"
  # A loaded machine can show the blue row before the rest of the frame's pixels: the page list
  # is read again once it holds still.
  wait_settled "$((rx1 - rx0 + 20))x200+$((rx0 - 10))+${ry0}" >/dev/null
  row=$(find_colour_at 2 38 251 $X $((Y + 40)))
  read -r rx0 ry0 rx1 ry1 <<<"$row"
}
# setting KEY: the top-level value in settings.json as python prints it.
setting() {
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get(sys.argv[2]))' "$conf/settings.json" "$1" 2>/dev/null
}
