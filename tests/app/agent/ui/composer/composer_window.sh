#!/bin/bash
# The composer in the real window: Ctrl+V on an empty clipboard leaves the warning notice, a
# PNG put on the clipboard with xclip and pasted becomes an attachment, then a typed prompt and
# Enter send both. RELAY_LOG is the fake relay's log, where the sent prompt arrives.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{}'
eval "$(xdotool getwindowgeometry --shell "$win")"
WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
# Warning-red pixels (the notice's antialiased text) in the composer part of the window.
reds() {
  xpixels dump "${WW}x120+${WX}+$((WY + WH - 200))" 151 |
    awk '$3 > 150 && $4 < 110 && $5 < 125 && $3 - $4 > 70 { n++ } END { print n + 0 }'
}
wait_prompt_box || echo "prompt_box=no"
# The prompt box sits above the chip row and the footer.
xdotool mousemove $((WX + WW / 2)) $((WY + WH - 95)) click 1
sleep 0.5
echo nothing | xclip -selection clipboard -t application/x-drav-none -i
xdotool key ctrl+v
for _ in $(seq 1 100); do [ "$(reds)" -gt 5 ] && break; sleep 0.2; done
import -window root "$OUT/composer-empty-paste.png" 2>/dev/null
echo "notice_pixels=$(reds)"
convert -size 40x30 xc:'#3366cc' "$OUT/shot.png"
xclip -selection clipboard -t image/png -i "$OUT/shot.png"
# xclip serves the clipboard from a child it forks: paste once it offers the image.
for _ in $(seq 1 100); do
  xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -qx image/png && break
  sleep 0.1
done
xdotool key ctrl+v
# The attachment's batch clears the notice.
for _ in $(seq 1 100); do [ "$(reds)" -eq 0 ] && break; sleep 0.2; done
import -window root "$OUT/composer-pasted.png" 2>/dev/null
echo "notice_after=$(reds)"
xdotool type --delay 20 "hello from the window"
sleep 0.5
xdotool key Return
wait_for_relay "hello from the window"
import -window root "$OUT/composer-sent.png" 2>/dev/null
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
