#!/bin/bash
# A proposed rule kept from the real window: DRAV OUT SETTINGS FIRST SECOND.
# Sends FIRST; once the relay has the tool's result, screenshots the note (note.png), clicks
# the middle of the link-coloured text inside the transcript (the note's "Keep this rule",
# printed as keep=X,Y) and screenshots again (kept.png), printing the width of that text
# before and after the click; then sends SECOND and waits up to 60 s for a second turn_start
# in the fake relay's log ($RELAY_LOG): "second=yes|no".
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" "$3"
eval "$(xdotool getwindowgeometry --shell "$win")"
WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
wait_prompt_box || echo "prompt_box=no"
send() {
  xdotool mousemove $((WX + WW / 2)) $((WY + WH - 95)) click 1
  sleep 0.5
  xdotool type --delay 20 "$1"
  sleep 0.5
  xdotool key Return
}
send "$4"
wait_for_relay '"tool_result' || echo "tool_result=no"
# link_row: text in the dark theme's link colour (129,147,255), blended into the fill by the
# glyphs' edges, right of the tab list and above the composer block: the row with most of it,
# as "left,right,y" in screen points.
PX=$((WW * 3 / 10)) PY=40
link_row() {
  xpixels dump "$((WW - PX))x$((WH - 200))+$((WX + PX))+$((WY + PY))" 80 |
    awk '$5 >= 80 && $3 >= 0.45 * $5 && $3 <= 0.62 * $5 && $4 >= 0.52 * $5 && $4 <= 0.68 * $5 {
        x[n] = $1; y[n] = $2; rows[$2]++; n++ }
      END {
        for (r in rows) if (rows[r] > best) { best = rows[r]; at = r }
        for (i = 0; i < n; i++) if (y[i] - at <= 5 && at - y[i] <= 5) {
          if (!seen || x[i] < x0) x0 = x[i]; if (!seen || x[i] > x1) x1 = x[i]; seen = 1 }
        if (seen) printf "%d,%d,%d", x0, x1, at }'
}
# The note comes with the turn's next frames.
width_of() { [ -n "$1" ] && { IFS=, read -r l r _ <<<"$1"; echo $((r - l)); } || echo -1; }
for _ in $(seq 1 50); do
  row=$(link_row)
  [ "$(width_of "$row")" -gt 40 ] && break
  sleep 0.1
done
import -window root "$OUT/note.png" 2>/dev/null
echo "proposed_width=$([ -n "$row" ] && { IFS=, read -r l r _ <<<"$row"; echo $((r - l)); } || echo none)"
keep=""
[ -n "$row" ] && { IFS=, read -r l r y <<<"$row"; keep="$(((l + r) / 2)),$y"; }
echo "keep=${keep:-none}"
if [ -n "$keep" ]; then
  xdotool mousemove "${keep%,*}" "${keep#*,}"
  sleep 0.3
  xdotool click 1
  # The settled row replaces the note in a later frame: two readings 0.3 apart without the
  # link's width.
  low=0
  for _ in $(seq 1 30); do
    row=$(link_row)
    if [ "$(width_of "$row")" -lt 16 ]; then low=$((low + 1)); else low=0; fi
    [ $low -ge 2 ] && break
    sleep 0.3
  done
fi
import -window root "$OUT/kept.png" 2>/dev/null
echo "settled_width=$([ -n "$row" ] && { IFS=, read -r l r _ <<<"$row"; echo $((r - l)); } || echo none)"
send "$5"
second=no
for _ in $(seq 1 600); do
  [ "$(grep -c '\\"type\\":\\"turn_start' "${RELAY_LOG:?}" 2>/dev/null)" -ge 2 ] && { second=yes; break; }
  sleep 0.1
done
import -window root "$OUT/after.png" 2>/dev/null
echo "second=$second"
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
