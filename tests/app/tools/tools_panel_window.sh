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
  import -window root -crop "1x1+$((X + $1))+$((Y + $2))" +repage -depth 8 txt:- 2>/dev/null |
    tail -n 1 | grep -o '#[0-9A-Fa-f]\{6\}' | head -1 | tr -d '#' | tr 'A-F' 'a-f'
}
start_drav "$DRAV" "$OUT" '{}'
eval "$(xdotool getwindowgeometry --shell "$win")"
sleep 1
xdotool key ctrl+shift+backslash
# The panel's left edge: the first column of its fill along a row near the bottom, right of
# the tab sidebar; its strip's top: the active tab's wash down the first icon's column.
left=""
top=""
for _ in $(seq 1 100); do
  row=$(import -window root -crop "${WIDTH}x1+${X}+$((Y + HEIGHT - 40))" +repage -depth 8 txt:- 2>/dev/null)
  left=$(awk -F'[:,() ]+' 'NR > 1 && tolower($0) ~ /#050505/ { print $1; exit }' <<<"$row")
  if [ -n "$left" ]; then
    for y in $(seq 20 1 160); do
      [ "$(px $((left + 21)) $y)" = "2a2a2a" ] && { top=$((y - 5)); break; }
    done
  fi
  [ -n "$top" ] && break
  sleep 0.2
done
echo "panel_left=${left:-none} panel_top=${top:-none}"
[ -z "$top" ] && { echo "panel=none"; kill $PID $WM; exit 0; }
import -window root "$OUT/tools-conversations.png" 2>/dev/null
echo "fill_px=$(px $((left + 150)) $((HEIGHT - 40)))"
echo "edge_px=$(px $((left + 289)) $((HEIGHT - 40)))"
echo "beyond_px=$(px $((left + 291)) $((HEIGHT - 40)))"
# The Search icon: the third of the strip, 28 apart from 21.
xdotool mousemove $((X + left + 77)) $((Y + top + 16))
sleep 0.3
xdotool mousedown 1
sleep 0.15
xdotool mouseup 1
sleep 0.8
# The Search tab gives its query field the keyboard: typed without a click.
xdotool type --delay 40 "needle"
# The pause, the search, and its answer.
hits=0
for _ in $(seq 1 60); do
  sleep 0.5
  hits=$(import -window root -crop "290x$((HEIGHT - top))+$((X + left))+$((Y + top))" +repage -depth 8 txt:- 2>/dev/null |
    grep -ci '#26357a')
  [ "$hits" -gt 20 ] && break
done
echo "highlight_pixels=$hits"
import -window root "$OUT/tools-search.png" 2>/dev/null
# Closed, then opened on Search by the global-search chord: the query field takes the keys
# again, with no click; the new query replaces the old one and finds the other file.
xdotool mousemove $((X + WIDTH - 200)) $((Y + HEIGHT / 2))
xdotool key ctrl+shift+backslash
sleep 0.8
xdotool key ctrl+shift+f
sleep 0.8
xdotool key ctrl+a
xdotool type --delay 40 "haystack"
chord_hits=0
for _ in $(seq 1 60); do
  sleep 0.5
  shot=$(import -window root -crop "290x$((HEIGHT - top))+$((X + left))+$((Y + top))" +repage -depth 8 txt:- 2>/dev/null)
  chord_hits=$(grep -ci '#26357a' <<<"$shot")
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
