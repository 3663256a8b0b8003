#!/bin/bash
# The plan panel's plan-mode band and orchestration card in the real window: "/plan" turns plan
# mode on, a prompt brings back a written plan that awaits approval, the panel shows the band
# and the card (teal outline); a click on the card's switch fills its track teal, and "Exit
# plan mode" leaves plan mode: band and card go. RELAY_LOG is the fake relay's log.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{}'
eval "$(xdotool getwindowgeometry --shell "$win")"
WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
# Pixels of one colour ("R G B") in the window's right third.
count_of() {
  # shellcheck disable=SC2086
  xpixels count "$((WW / 3))x${WH}+$((WX + WW * 2 / 3))+${WY}" $1 | cut -d' ' -f1
}
# One pixel as "R G B".
pixel() { xpixels at "$1" "$2"; }
wait_prompt_box || echo "prompt_box=no"
xdotool mousemove $((WX + WW / 2)) $((WY + WH - 95)) click 1
sleep 0.5
xdotool type --delay 40 "/plan"
sleep 0.6
xdotool key Return
sleep 0.6
xdotool type --delay 20 "ship the release"
sleep 0.3
xdotool key Return
wait_for_relay "ship the release" || echo "prompt_sent=no"
xdotool mousemove $((WX + 20)) $((WY + 60))
# The card's teal outline (#1FA7D8) appears once the plan awaits approval.
# Two readings that agree: the panel may still be coming in on a loaded machine.
teal=0 last=-1
for _ in $(seq 1 100); do
  teal=$(count_of "31 167 216")
  [ "$teal" -gt 250 ] && [ "$teal" = "$last" ] && break
  last=$teal
  sleep 0.3
done
echo "card_teal=$teal"
# The panel hangs from below the 35-point tab strip; its band lies under the 35-point header:
# a point right of "Exit plan mode" and below it, inside the band.
band=$(pixel $((WX + WW - 5)) $((WY + 35 + 35 + 33)))
echo "band_pixel=[$band]"
import -window root "$OUT/plan-mode-band.png" 2>/dev/null
# The switch: its track's right edge 28 in from the panel's right edge, centred on the card's
# title (the card starts 10 under the band, its title 10.5 further down, 18 tall).
xdotool mousemove $((WX + WW - 28 - 18)) $((WY + 35 + 35 + 36 + 10 + 10 + 9)) sleep 0.3 mousedown 1 sleep 0.15 mouseup 1
on=0
for _ in $(seq 1 25); do
  on=$(count_of "31 167 216")
  [ "$on" -gt $((teal + 200)) ] && break
  sleep 0.2
done
echo "switch_teal=$on"
import -window root "$OUT/plan-mode-switch.png" 2>/dev/null
# "Exit plan mode" ends 12 in from the right edge, in the band's middle.
xdotool mousemove $((WX + WW - 12 - 20)) $((WY + 35 + 35 + 18)) sleep 0.3 mousedown 1 sleep 0.15 mouseup 1
left=$on
for _ in $(seq 1 25); do
  left=$(count_of "31 167 216")
  [ "$left" -lt 100 ] && break
  sleep 0.2
done
echo "after_exit_teal=$left"
echo "after_band_pixel=[$(pixel $((WX + WW - 5)) $((WY + 35 + 35 + 33)))]"
import -window root "$OUT/plan-mode-exit.png" 2>/dev/null
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
