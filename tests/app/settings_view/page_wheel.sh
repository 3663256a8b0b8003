# Sourced by the settings window's scripts after settings_common.sh: the page's scroll bar, and
# wheel notches sent one at a time, each once the page holds still and the next only after the
# scroll bar showed the page moved, so a notch the window lost shows as such.
# page_thumb MIN_X: "y0 y1" of the page's scroll bar thumb (its fill 79 79 79, 40 or more rows
# tall, right of MIN_X and below the title bar), or "none".
page_thumb() {
  "$TOOLS/xpixels" vruns "$((1280 - $1))x$((800 - Y - 40))+$1+$((Y + 40))" 40 79 79 79 |
    awk 'NR == 1 { print $1, $2; n = 1 } END { if (!n) print "none" }'
}
# wheel_down N MIN_X: with the pointer over the page, N notches down (a notch moves the page 75
# points). Before each, the thumb (right of MIN_X) is read until two readings 0.2 s apart agree;
# after it, until its top has moved down (30 s at the most each). Prints "wheel_notches=N" when
# the page moved for each, else "wheel_lost=I thumb=Y0 Y1" for the notch it never moved for (or
# "thumb=none": no scroll bar to move), and returns 1.
wheel_down() {
  local i last now moved
  for i in $(seq 1 "$1"); do
    last=$(page_thumb "$2")
    for _ in $(seq 1 150); do
      sleep 0.2
      now=$(page_thumb "$2")
      [ "$now" != none ] && [ "$now" = "$last" ] && break
      last=$now
    done
    [ "$last" = none ] && { echo "wheel_lost=$i thumb=none"; return 1; }
    xdotool click 5
    moved=no
    for _ in $(seq 1 300); do
      now=$(page_thumb "$2")
      [ "$now" != none ] && [ "${now%% *}" -gt "${last%% *}" ] && { moved=yes; break; }
      sleep 0.1
    done
    [ $moved = yes ] || { echo "wheel_lost=$i thumb=$last"; return 1; }
  done
  echo "wheel_notches=$1"
}
