#!/bin/bash
# Typing into the terminal pane's prompt and letting the caret blink, then covering and
# uncovering the window, which redraws it whole: the window's pixels are saved each time, as
# raw RGB, for the test to compare. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
eval "$(xdotool getwindowgeometry --shell "$win")"
echo "geometry=${WIDTH}x${HEIGHT}"
# The pointer stays off the window, so covering it is no pointer crossing that redraws a hover.
xdotool mousemove 1279 799
# The window's pixels as raw RGB (the bytes a shot saved as rgb: holds, read directly).
shot() { xpixels rgb "${WIDTH}x${HEIGHT}+${X}+${Y}" > "$1"; }
corner() { xpixels at $((X + WIDTH - 2)) $((Y + HEIGHT - 2)); }
xdotool type --delay 150 'echo partial frames'
sleep 1.5
# The caret blinks on for 0.8 s and off for 0.4 s: shots over several blinks.
for i in $(seq 1 24); do
  shot "$OUT/partial_$i.rgb"
  sleep 0.1
done
echo "partial_shots=24"
# The caret blinks for ten seconds after the last key, then stays on: on a loaded machine the
# shots above can take most of that. A caret moved left and back starts the blink again without
# changing the text; the screen differs from every partial shot while the caret is moved and
# equals one again once it is back.
like_a_partial() {
  shot "$OUT/now.rgb"
  for p in "$OUT"/partial_*.rgb; do cmp -s "$OUT/now.rgb" "$p" && return 0; done
  return 1
}
restart_blink() {
  xdotool key Left
  wait_until '! like_a_partial' 200
  xdotool key Right
  wait_until like_a_partial 200
}
full=0
coproc COVER { python3 "$(dirname "$0")/x_cover.py" "$X" "$Y" "$WIDTH" "$HEIGHT" 100 --lines; }
for i in $(seq 1 24); do
  # Eight shots a blink, well inside its ten seconds: after the restart the caret is solid for
  # 1.1 s, then off 0.4 s in every 1.2 s, and shots less than 0.4 s apart cannot miss one.
  [ $(( (i - 1) % 8 )) = 0 ] && restart_blink
  echo cover >&"${COVER[1]}"
  read -r -t 30 _ <&"${COVER[0]}" || break
  # The cover is magenta: the window has drawn again once its last corner no longer is.
  for _ in $(seq 1 100); do
    [ "$(corner)" = "255 0 255" ] || break
    sleep 0.05
  done
  shot "$OUT/full_$i.rgb"
  full=$i
  sleep 0.1
done
exec {COVER[1]}>&-
echo "full_shots=$full"
kill $PID $WM 2>/dev/null
wait 2>/dev/null
