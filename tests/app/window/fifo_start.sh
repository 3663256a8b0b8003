#!/bin/bash
# Starts the real window, under the X server xvfb-run started, with FIFOs where settings.json
# and a tab config belong; reports when the first frame showed, opens the new-session menu by
# its title-bar button and takes a screenshot of it. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
test_tools "$DRAV"
conf="$HOME/.drav"
mkdir -p "$conf/tab_configs" "$HOME/work"
# A third argument "plain" puts regular files there instead, for a side-by-side start time.
if [ "${3:-}" = plain ]; then
  printf '{}' > "$conf/settings.json"
  printf 'name = \n' > "$conf/tab_configs/pipe.toml"
else
  mkfifo "$conf/settings.json" "$conf/tab_configs/pipe.toml"
fi
printf 'name = "Fine config"\n' > "$conf/tab_configs/fine.toml"
cd "$HOME/work" || exit 1
# A window mapped before openbox owns the screen is moved when openbox takes it over, away from
# the points the clicks below aim at.
openbox >/dev/null 2>&1 &
WM=$!
for _ in $(seq 1 600); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
start=$(date +%s%N)
"$DRAV" >"$OUT/drav.log" 2>&1 &
PID=$!
win=""
for _ in $(seq 1 300); do
  win=$(xdotool search --name '^Drav$' 2>/dev/null | head -1)
  [ -n "$win" ] && break
  sleep 0.05
done
echo "window=${win:+yes}"
[ -z "$win" ] && { kill $PID $WM; exit 1; }
drawn=no
for _ in $(seq 1 600); do
  title_drawn && { drawn=yes; break; }
  sleep 0.05
done
echo "first_frame=$drawn first_frame_ms=$(( ($(date +%s%N) - start) / 1000000 ))"
xdotool windowactivate --sync "$win" >/dev/null 2>&1
eval "$(xdotool getwindowgeometry --shell "$win")"
echo "geometry=${WIDTH}x${HEIGHT}+${X}+${Y}"
# The new-session button: the plus 225 px from the right end of the title bar. It is clicked
# once the window has seen the pointer arrive on it (its shape changed to the hand), so the
# press cannot reach a frame that still has the pointer where it was.
back=$(xpixels at $((X + WIDTH - 250)) $((Y + 60)))
pointer=$("$TOOLS/cursor-probe" 2>/dev/null)
xdotool mousemove $((X + WIDTH - 213)) $((Y + 17))
hand=no
for _ in $(seq 1 300); do
  [ "$("$TOOLS/cursor-probe" 2>/dev/null)" != "$pointer" ] && { hand=yes; break; }
  sleep 0.1
done
[ $hand = yes ] || echo "hand=no"
xdotool mousedown 1
sleep 0.1
xdotool mouseup 1
menu=no
for _ in $(seq 1 300); do
  now=$(xpixels at $((X + WIDTH - 250)) $((Y + 60)))
  [ "$now" != "$back" ] && { menu=yes; break; }
  sleep 0.1
done
sleep 0.3
echo "menu=$menu"
import -window root "$OUT/menu.png" 2>/dev/null
# The row under the one config holds the load error in the menu's muted text: count its lit
# pixels and their brightest grey.
convert "$OUT/menu.png" -crop "170x13+$((X + WIDTH - 271))+$((Y + 153))" +repage -colorspace Gray txt:- 2>/dev/null |
  awk -F'[(),]' 'NR > 1 { g = $3 + 0; if (g > 60) lit++; if (g > max) max = g }
                 END { printf "error_row_lit=%d error_row_max=%d\n", lit, max }'
echo "settings_is_fifo=$([ -p "$conf/settings.json" ] && echo yes || echo no)"
kill $PID 2>/dev/null
for _ in $(seq 1 100); do kill -0 $PID 2>/dev/null || break; sleep 0.05; done
kill -9 $PID 2>/dev/null
kill $WM 2>/dev/null
