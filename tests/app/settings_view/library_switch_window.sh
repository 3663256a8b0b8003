#!/bin/bash
# Opens the Library page, finds the first row's switch (on), clicks it and waits for library.json
# to list one item as disabled; reads the switch's place again, then clicks the same screen point
# once more and waits for the list to be empty again. The first switch's track, green (180, 250,
# 114) when on and grey (56, 56, 56) when off, gives the row's place on the screen ("top,bottom"
# of its full-height columns) before and after. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/settings_common.sh"
. "$(dirname "$0")/library_common.sh"
open_library
# The first row's switch: the topmost green (180, 250, 114) run in the rows' right-hand column,
# once the read job's line is gone and the page holds still.
right=$((X + WIDTH - 120))
switch=none
for _ in $(seq 1 150); do
  sleep 0.2
  switch=$(boxes 180 250 114 $right $((X + WIDTH - 20)) $((Y + 40)) 10)
  [ "$switch" != none ] && wait_settled "$((WIDTH - 260))x$((HEIGHT - 80))+$((X + 240))+$((Y + 60))" 2 && break
done
switch=$(boxes 180 250 114 $right $((X + WIDTH - 20)) $((Y + 40)) 10 | cut -d' ' -f1)
echo "switch_before=$switch"
# track R G B: the topmost switch of that colour, its columns' highest top and lowest bottom.
track() {
  "$TOOLS/xpixels" vruns "100x$((800 - Y - 40))+$right+$((Y + 40))" 10 "$1" "$2" "$3" |
    sort -n -k1,1 | awk 'NR == 1 { t = $1; b = $2 } $1 < t + 10 && $2 > b { b = $2 } END { print (NR ? t "," b : "none") }'
}
echo "track_before=$(track 180 250 114)"
[ "$switch" = none ] && { stop_drav; exit 1; }
IFS=, read -r sy0 sy1 sx <<<"$switch"
import -window root "$OUT/library_switch_before.png" 2>/dev/null
px=$((sx + 12))
py=$(((sy0 + sy1) / 2))
# disabled: the items library.json lists as disabled, or "unread".
disabled() {
  python3 -c 'import json,sys; print(" ".join(json.load(open(sys.argv[1])).get("disabled",[])) or "none")' "$conf/library.json" 2>/dev/null || echo unread
}
click_control "$px" "$py" 30
await 30 '[ "$(disabled)" != unread ] && [ "$(disabled)" != none ]'
echo "first_click_disabled=$(disabled)"
# The switch once the page holds still again: off now.
wait_settled "$((WIDTH - 260))x$((HEIGHT - 80))+$((X + 240))+$((Y + 60))" 2
echo "track_after=$(track 56 56 56)"
import -window root "$OUT/library_switch_after.png" 2>/dev/null
# The same point once more.
xdotool mousemove $((px + 1)) "$py"
sleep 0.3
click_control "$px" "$py" 30
await 30 '[ "$(disabled)" = none ]'
echo "second_click_disabled=$(disabled)"
stop_drav
