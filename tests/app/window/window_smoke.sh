#!/bin/bash
# Drives the real window under the X server xvfb-run started: openbox, drav, keys through
# xdotool, the clipboard through xclip, a screenshot through import. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false,"keybindings":{"copy_current_path":"ctrl+alt+C"}}'
eval "$(xdotool getwindowgeometry --shell "$win")"
# The chord, sent once the first frame is up; then the clipboard is read until it holds the text.
xdotool key --window "$win" ctrl+alt+c
wait_until '[ "$(xclip -o -selection clipboard 2>/dev/null)" = "$HOME/work" ]' 600 &&
  echo "clipboard=$(xclip -o -selection clipboard)"
# A real shell behind the prompt: a command's output lands in a file.
wait_file() {
  for _ in $(seq 1 600); do [ -s "$1" ] && return 0; sleep 0.1; done
  return 1
}
xdotool type --delay 20 'echo drav-ok > typed.txt'
xdotool key Return
wait_file "$HOME/work/typed.txt" && echo "typed=$(cat "$HOME/work/typed.txt")"
# Ctrl+C ends a running command, and the pane takes the next one.
# The sleep of this test: a child of a shell under this drav.
our_sleep() {
  for p in $(pgrep -x sleep); do
    [ "$(tr '\0' ' ' < /proc/$p/cmdline 2>/dev/null)" = "sleep 100 " ] || continue
    q=$p
    while [ -n "$q" ] && [ "$q" -gt 1 ]; do
      [ "$q" = "$PID" ] && { echo "$p"; return 0; }
      q=$(awk '{print $4}' /proc/$q/stat 2>/dev/null)
    done
  done
  return 1
}
xdotool type --delay 20 'sleep 100'
xdotool key Return
# Ctrl+C once the sleep runs and the tab shows it running; the next command is typed once the
# tab shows the pane back at its prompt.
wait_until 'our_sleep >/dev/null && tab_busy' 600 || echo "sleep_started=no"
xdotool key ctrl+c
wait_until '! our_sleep >/dev/null' 600 && echo "interrupted=yes"
wait_until '! tab_busy' 600 || echo "sleep_ended=no"
xdotool type --delay 20 'echo after > after.txt'
xdotool key Return
wait_file "$HOME/work/after.txt" && echo "after=$(cat "$HOME/work/after.txt")"
xdotool key --window "$win" ctrl+shift+d
sleep 0.5
import -window root "$OUT/shot.png"
eval "$(xdotool getwindowgeometry --shell "$win")"
echo "geometry=${WIDTH}x${HEIGHT}+${X}+${Y}"
if ! close_by_button; then
  import -window root "$OUT/close-failed.png" 2>/dev/null
  tail -n 20 "$OUT/drav.log" | sed 's/^/drav.log: /'
  [ -n "${DRAV_SMOKE_KEEP:-}" ] && cp "$OUT/close-failed.png" "$OUT/drav.log" "$DRAV_SMOKE_KEEP/" 2>/dev/null
  kill -9 $PID
fi
kill $WM 2>/dev/null
