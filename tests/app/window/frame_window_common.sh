# Sourced by the frame-window scripts: starts the tool with a state file and gives the helpers
# they share. Needs TOOL, OUT and FRAME_WINDOW_STATE set.
. "$(dirname "${BASH_SOURCE[0]}")/../../support/start_drav.sh"
start_drav "$TOOL" "$OUT" '{"agent_first":false}'
eval "$(xdotool getwindowgeometry --shell "$win")"
state() { grep "^$1 " "$FRAME_WINDOW_STATE" 2>/dev/null | cut -d' ' -f2-; }
# wait_state KEY VALUE [ROUNDS]: up to ROUNDS tenths of a second (15 s by default).
wait_state() {
  for _ in $(seq 1 "${3:-150}"); do [ "$(state "$1")" = "$2" ] && return 0; sleep 0.1; done
  return 1
}
# Points inside the window: the window manager's frame shifts what getwindowgeometry reports.
click() {
  xdotool mousemove --window "$win" "$1" "$2"
  sleep 0.2
  xdotool mousedown 1
  sleep 0.1
  xdotool mouseup 1
}
