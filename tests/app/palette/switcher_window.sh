#!/bin/bash
# The conversation switcher in the real window: two saved conversations, Ctrl+Shift+Y, a query
# that matches nothing, Escape. Prints the number of done-tick pixels in each shot.
set -u
DRAV=$1
OUT=$2
dir="$XDG_DATA_HOME/drav/accounts/local/conversations"
mkdir -p "$dir"
now=$(date +%s)
for t in "Alpha plan" "Gamma plan"; do
  printf '{"title":"%s","created_epoch":%s,"items":[]}' "$t" "$now" > "$dir/tmp.$$" && mv "$dir/tmp.$$" "$dir/${t% *}.json"
done
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
# Done ticks and the card's header fill, light and dark.
count() {
  eval "$(xdotool getwindowgeometry --shell "$win")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUT/$1.png"
  convert "$OUT/$1.png" -depth 8 rgb:"$OUT/$1.rgb" 2>/dev/null
  python3 - "$OUT/$1.rgb" "$1" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
px = [d[i:i + 3] for i in range(0, len(d) - 2, 3)]
tick = sum(1 for p in px if p in (bytes((180, 250, 114)), bytes((15, 110, 42))))
print(f"{sys.argv[2]}_ticks={tick}")
PY
}
count closed
# Each shot is taken again until it shows what it waits for, up to 60 s on a loaded machine.
wait_count() {  # NAME WANT(zero|some)
  local n end=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$end" ]; do
    eval "$(count "$1")"
    n=$(eval echo "\$${1}_ticks")
    { [ "$2" = zero ] && [ "$n" -eq 0 ]; } && break
    { [ "$2" = some ] && [ "$n" -gt 0 ]; } && break
    sleep 0.5
  done
  echo "${1}_ticks=$n"
}
# The chord once; the card's rows fill in the background while it shows.
xdotool key ctrl+shift+y
wait_count open some
xdotool type --delay 40 'zzz'
wait_count no_match zero
xdotool key BackSpace BackSpace BackSpace
wait_count cleared some
xdotool key Escape
wait_count escaped zero
close_by_button || kill -9 $PID
kill $WM 2>/dev/null
