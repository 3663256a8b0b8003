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
