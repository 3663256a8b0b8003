# Sourced by the settings window's scripts after settings_common.sh: finds controls on the
# screen, read directly. Each prints one "x0 y0 x1 y1" box, or "none".
# fills R G B MIN_Y MIN_RUN [MIN_X]: the box "x0 y0 x1 y1" of the first block of rows below MIN_Y
# holding runs of MIN_RUN or more pixels of that colour right of MIN_X, or "none".
fills() {
  local first s e y0 y1
  first=$("$TOOLS/xpixels" hruns "$((1280 - ${6:-0}))x$((800 - $4))+${6:-0}+$4" "$5" "$1" "$2" "$3" | head -n 1)
  [ -z "$first" ] && { echo none; return; }
  read -r y0 s e <<<"$first"
  # Down the block's left margin, which text never covers.
  local r0=-1
  read -r r0 y1 _ <<<"$("$TOOLS/xpixels" vruns "1x$((800 - y0))+$((s + 3))+$y0" 1 "$1" "$2" "$3" | head -n 1)"
  [ "${r0:--1}" = "$y0" ] || y1=$y0
  echo "$s $y0 $e $y1"
}
# blue_ink MIN_Y MAX_Y: the box "x0 y0 x1 y1" of the blue pixels in those rows (thin text in the
# accent colour never reaches the exact colour).
blue_ink() {
  "$TOOLS/xpixels" dump "1280x$(($2 - $1))+0+$1" 91 |
    awk '$5 > 90 && $5 > $3 + 40 && $5 > $4 + 30 { if (!n || $1 < x0) x0 = $1; if (!n || $1 > x1) x1 = $1; if (!n) y0 = $2; y1 = $2; n++ }
      END { if (n) print x0, y0, x1, y1; else print "none" }'
}
# green_fill MIN_Y: the box of the first filled green button under MIN_Y (its fill is blended
# with the page, so the test is on the hue).
green_fill() {
  "$TOOLS/xpixels" dump "1280x$((800 - $1))+0+$1" 151 |
    awk '$4 > 150 && $4 > $3 + 20 && $4 > $5 + 60 { if (n && $2 > y1 + 1) exit; if (!n || $1 < x0) x0 = $1; if (!n || $1 > x1) x1 = $1; if (!n) y0 = $2; y1 = $2; n++ }
      END { if (n) print x0, y0, x1, y1; else print "none" }'
}
# open_account_rows: Ctrl+comma, then waits for "Log out", the one button outlined in the control
# border colour on its own line with the e-mail, under which the Account page's rows start;
# prints "opened=" and sets ox0 oy0 ox1 oy1 to its box, or stops.
open_account_rows() {
  open_settings_until 100 fills 49 49 49 $((Y + 40)) 30
  read -r ox0 oy0 ox1 oy1 <<<"$box"
}
