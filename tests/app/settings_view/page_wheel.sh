# Sourced by the settings window's scripts after settings_common.sh: the page's scroll bar, and
# wheel notches sent one at a time, each once the page holds still and the next only after the
# scroll bar showed the page moved, so a notch the window lost shows as such.
# page_thumb: "y0 y1" of the page's scroll bar thumb (its fill 79 79 79, 40 or more rows tall,
# in the bar's strip 36 to 56 in from the window's right edge, below the title bar), or "none".
page_thumb() {
  "$TOOLS/xpixels" vruns "20x$((HEIGHT - 40))+$((X + WIDTH - 56))+$((Y + 40))" 40 79 79 79 |
    awk 'NR == 1 { print $1, $2; n = 1 } END { if (!n) print "none" }'
}
# wheel_down N: with the pointer over the page, N notches down (a notch moves the page 75
# points). Before each, the thumb is read until it held still for 0.2 s (a second before the
# first, so the page's records are in and its length known); after it, until its top has moved
# down (30 s at the most each). Prints "wheel_notches=N" when the page moved
# for each, else "wheel_lost=I thumb=Y0 Y1" for the notch it never moved for (or "thumb=none":
# no scroll bar to move), and returns 1.
wheel_down() {
  local i last now moved same
  for i in $(seq 1 "$1"); do
    last=$(page_thumb)
    same=0
    for _ in $(seq 1 150); do
      sleep 0.2
      now=$(page_thumb)
      if [ "$now" != none ] && [ "$now" = "$last" ]; then
        same=$((same + 1))
        [ $same -ge 5 ] || [ "$i" -gt 1 ] && break
      else
        same=0
      fi
      last=$now
    done
    [ "$last" = none ] && { echo "wheel_lost=$i thumb=none"; return 1; }
    xdotool click 5
    moved=no
    for _ in $(seq 1 300); do
      now=$(page_thumb)
      [ "$now" != none ] && [ "${now%% *}" -gt "${last%% *}" ] && { moved=yes; break; }
      sleep 0.1
    done
    [ $moved = yes ] || { echo "wheel_lost=$i thumb=$last"; return 1; }
  done
  echo "wheel_notches=$1"
}
