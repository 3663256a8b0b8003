#!/bin/bash
# The tools panel in the real window: opened by its chord, its fill and right edge read at
# pixels, the Search icon clicked, a query typed without a click into the field and its
# highlighted hits counted, then the same through the global-search chord. Prints
# key=value lines; shots go to OUT (tools-conversations.png, tools-search*.png).
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
# px X Y: the colour at a window point as rrggbb.
px() {
  local r g b
  read -r r g b <<<"$(xpixels at $((X + $1)) $((Y + $2)))"
  [ -n "$b" ] && printf '%02x%02x%02x\n' "$r" "$g" "$b"
}
# highlights: the search hits' highlight pixels (#26357a) in the panel below its strip's top.
highlights() {
  local n
  read -r n _ <<<"$(xpixels count "290x$((HEIGHT - top))+$((X + left))+$((Y + top))" 38 53 122)"
  echo "${n:-0}"
}
start_drav "$DRAV" "$OUT" '{}'
eval "$(xdotool getwindowgeometry --shell "$win")"
# The window's first frame (start_drav waited for it) is the sign that it takes the chord.
xdotool key ctrl+shift+backslash
# The panel's left edge: the first column of its fill along a row near the bottom, right of
# the tab sidebar; its strip's top: the active tab's wash down the first icon's column.
left=""
top=""
panel_found() {
  left=$(xpixels rows "${WIDTH}x1+${X}+$((Y + HEIGHT - 40))" 5 5 5 | awk -v x0="$X" '{ print $3 - x0; exit }')
  [ -n "$left" ] &&
    top=$(xpixels rows "1x141+$((X + left + 21))+$((Y + 20))" 42 42 42 | awk -v y0="$Y" '{ print $1 - y0 - 5; exit }')
  [ -n "$top" ]
}
await 60 panel_found
echo "panel_left=${left:-none} panel_top=${top:-none}"
[ -z "$top" ] && { echo "panel=none"; kill $PID $WM; exit 0; }
import -window root "$OUT/tools-conversations.png" 2>/dev/null
echo "fill_px=$(px $((left + 150)) $((HEIGHT - 40)))"
echo "edge_px=$(px $((left + 289)) $((HEIGHT - 40)))"
echo "beyond_px=$(px $((left + 291)) $((HEIGHT - 40)))"
# The Search icon: the third of the strip, 28 apart from 21, clicked once its hover wash
# (#1e1e1e) fills the button's corner.
click_hovered $((X + left + 77)) $((Y + top + 16)) $((X + left + 68)) $((Y + top + 7)) "30 30 30"
# The Search tab gives its query field the keyboard: typed without a click, once the strip
# shows the tab chosen (the active tab's wash down the third icon's column).
search_active() { [ -n "$(xpixels rows "1x30+$((X + left + 21 + 56))+$((Y + top))" 42 42 42)" ]; }
await 60 search_active || echo "search_tab=no"
xdotool type --delay 40 "needle"
# The pause, the search, and its answer.
hits=0
# The hits come in as the search walks the folder: the count is read once it holds still.
last=-1
end=$((SECONDS + 60))
while [ "$SECONDS" -lt "$end" ]; do
  sleep 0.2
  hits=$(highlights)
  [ "$hits" -gt 20 ] && [ "$hits" = "$last" ] && break
  last=$hits
done
echo "highlight_pixels=$hits"
# The search has settled before the panel closes under it.
sleep 0.5
import -window root "$OUT/tools-search.png" 2>/dev/null
# Closed, then opened on Search by the global-search chord: the query field takes the keys
# again, with no click; the new query replaces the old one and finds the other file.
xdotool mousemove $((X + WIDTH - 200)) $((Y + HEIGHT / 2))
# Each chord is pressed once the one before has shown (the panel's edge gone, then back): on a
# loaded machine both could otherwise land in one frame.
edge_is() { [ "$(xpixels at $((X + left + 289)) $((Y + HEIGHT - 40)))" = "30 30 30" ]; }
xdotool key ctrl+shift+backslash
await 60 '! edge_is' || echo "panel_closed=no"
xdotool key ctrl+shift+f
await 60 'edge_is' || echo "panel_reopened=no"
# The field asked for the keyboard as the panel opened: the keys go there with no pause.
xdotool key ctrl+a
xdotool type --delay 40 "haystack"
chord_hits=0
end=$((SECONDS + 60))
while [ "$SECONDS" -lt "$end" ]; do
  sleep 0.2
  chord_hits=$(highlights)
  [ "$chord_hits" -gt $((5 * hits)) ] && [ "$hits" -gt 20 ] && break
done
echo "chord_highlight_pixels=$chord_hits"
import -window root "$OUT/tools-search-chord.png" 2>/dev/null
conf="${APPDATA:+$APPDATA/drav/config}"
conf="${conf:-$HOME/.drav}"
echo "stored=$(tr -d ' \n' < "$conf/settings.json" | grep -o '"tools_view":"[a-z]*"')"
kill $PID 2>/dev/null
for _ in $(seq 1 100); do kill -0 $PID 2>/dev/null || break; sleep 0.05; done
kill -9 $PID 2>/dev/null
kill $WM 2>/dev/null
