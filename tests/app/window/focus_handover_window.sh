#!/bin/bash
# Keys typed straight after the input that opens a field asking for the keyboard, on two busy
# cores: drav and four busy loops share cores 0 and 1 while the opening input and the word go
# in, with no pause between them (one xdotool call, --delay 0).
#   HANDOVER_MODE=palette|tools|model focus_handover_window.sh DRAV OUT
# MODE palette: Ctrl+Shift+P, "tvt", Return (runs Toggle Vertical Tabs only if the field had
#   all of it); prints "tabs=" with the tab settings file after.
# MODE tools: the tools panel searched once ("zebra", no hits) and closed, then Ctrl+Shift+F
#   Ctrl+A and "needle"; prints "hits=" (the highlight pixels of needle's hit in hello.txt).
# MODE model: a click on the agent composer's model chip, "haiku", Ctrl+Shift+Return (saves the
#   first row as the default model); prints "settings=" with the settings file after.
# The key after the word follows at once: it too belongs to the field.
# Then the probe: whatever reached the prompt meanwhile stands between "qq" typed at its start
# and "zz" typed at its end; the terminal's shell writes the line to leak.txt, the agent's
# line goes to the fake relay ($RELAY_LOG). Prints "leak=<the line>" ("leak=qqzz": nothing).
set -u
DRAV=$1
OUT=$2
MODE=${HANDOVER_MODE:?}
. "$(dirname "$0")/../../support/start_drav.sh"
. "$(dirname "$0")/busy_cores.sh"
conf="${APPDATA:+$APPDATA/drav/config}"
conf="${conf:-$HOME/.drav}"
W=$HOME/work
mkdir -p "$W"
mkdir -p "$W/notes"
printf 'one\nthe needle is here\n' > "$W/notes/hello.txt"
for i in 0 1 2 3 4 5 6 7 8 9; do echo "a haystack line $i"; done > "$W/notes/hay.txt"
if [ "$MODE" = palette ]; then
  start_drav "$DRAV" "$OUT" '{"agent_first":false,"cursor_blink":false,"ai_ghost":false}'
else
  start_drav "$DRAV" "$OUT" '{}'
fi
# Every thread drav has and starts later runs on the two cores.
taskset -a -p -c 0,1 "$PID" >/dev/null
eval "$(xdotool getwindowgeometry --shell "$win")"
WIN="${WIDTH}x${HEIGHT}+$X+$Y"

case $MODE in
  palette)
    wait_settled "$WIN" 2
    busy_on
    xdotool key --delay 0 ctrl+shift+p type --delay 0 tvt
    xdotool key Return
    for _ in $(seq 1 150); do [ -s "$conf/tab_settings.json" ] && break; sleep 0.2; done
    busy_off
    import -window root "$OUT/handover-palette.png" 2>/dev/null
    echo "tabs=$(tr -d '\n' < "$conf/tab_settings.json" 2>/dev/null)"
    ;;
  tools)
    # As a user who searched once: the panel opened by its chord, the Search icon clicked and
    # "needle" typed; the panel closed by its chord with the pointer over the pane. Then the
    # global-search chord opens it again and Ctrl+A and "haystack" follow at once.
    sleep 1
    xdotool key ctrl+shift+backslash
    # The panel's left edge: the first column of its fill along a row near the bottom; its
    # strip's top: the active tab's wash down the first icon's column.
    left=""
    top=""
    for _ in $(seq 1 100); do
      left=$(xpixels rows "${WIDTH}x1+${X}+$((Y + HEIGHT - 40))" 5 5 5 | awk -v x0="$X" '{ print $3 - x0; exit }')
      [ -n "$left" ] && top=$(xpixels rows "1x141+$((X + left + 21))+$((Y + 20))" 42 42 42 | awk -v y0="$Y" '{ print $1 - y0 - 5; exit }')
      [ -n "$top" ] && break
      sleep 0.2
    done
    [ -z "$top" ] && echo "panel=none"
    # highlights: the search hits' highlight pixels (#26357a) in the panel below its strip's top.
    highlights() {
      local n
      read -r n _ <<<"$(xpixels count "290x$((HEIGHT - top))+$((X + left))+$((Y + top))" 38 53 122)"
      echo "${n:-0}"
    }
    # The hits come in as the search walks the folder: the count is read once it holds still.
    settled_hits() {
      local n=0 last=-1
      for _ in $(seq 1 150); do
        sleep 0.2
        n=$(highlights)
        [ "$n" -gt "$1" ] && [ "$n" = "$last" ] && break
        last=$n
      done
      echo "$n"
    }
    # The Search icon: the third of the strip, 28 apart from 21, clicked once its hover wash
    # (#1e1e1e) fills the button's corner.
    click_hovered $((X + left + 77)) $((Y + top + 16)) $((X + left + 68)) $((Y + top + 7)) "30 30 30"
    sleep 0.8
    xdotool type --delay 40 needle
    first=$(settled_hits 20)
    echo "needle_pixels=$first"
    xdotool mousemove $((X + WIDTH - 200)) $((Y + HEIGHT / 2))
    edge_is() { [ "$(xpixels at $((X + left + 289)) $((Y + HEIGHT - 40)))" = "30 30 30" ]; }
    xdotool key ctrl+shift+backslash
    wait_until '! edge_is' || echo "panel_closed=no"
    busy_on
    xdotool key --delay 0 ctrl+shift+f ctrl+a type --delay 0 haystack
    hits=$(settled_hits $((5 * first)))
    busy_off
    echo "haystack_pixels=$hits"
    import -window root "$OUT/handover-tools.png" 2>/dev/null
    # Closed by its chord, which hands the keyboard back to the prompt.
    xdotool key ctrl+shift+backslash
    wait_until '! edge_is' || echo "panel_closed=no"
    ;;
  model)
    wait_prompt_box || echo "prompt_box=no"
    # The chip row under the prompt box: the lowest row of the box's fill in the middle column.
    box_bottom=$(import -window root -crop "1x${HEIGHT}+$((X + WIDTH / 2))+${Y}" +repage -depth 8 txt:- 2>/dev/null |
      awk -F'[:,() ]+' 'NR > 1 && ($3 " " $4 " " $5) == "22 22 22" { y = $2 } END { print y + 0 }')
    # The model chip, 100 points in from the pane's right edge (as the model panel's own check),
    # clicked once the window shows the hand pointer over it.
    before=$("$TOOLS/cursor-probe" 2>/dev/null)
    xdotool mousemove $((X + WIDTH - 100)) $((Y + box_bottom + 22))
    wait_until '[ "$("$TOOLS/cursor-probe" 2>/dev/null)" != "$before" ]' || echo "hand=no"
    busy_on
    xdotool click 1 type --delay 0 haiku
    xdotool key ctrl+shift+Return
    for _ in $(seq 1 150); do grep -q '"default_model_base": *"[^"]' "$conf/settings.json" 2>/dev/null && break; sleep 0.2; done
    busy_off
    echo "settings=$(tr -d ' \n' < "$conf/settings.json" 2>/dev/null)"
    import -window root "$OUT/handover-model.png" 2>/dev/null
    ;;
esac

[ "$MODE" = palette ] && wait_settled "$WIN" 2
if [ "$MODE" != palette ]; then
  # Into the composer (whatever holds the keyboard now), and its line sent to the fake relay.
  click $((X + WIDTH / 2)) $((Y + HEIGHT - 95))
  sleep 0.5
  xdotool key Home type --delay 20 qq
  xdotool key End type --delay 20 zz
  xdotool key Return
  if wait_for_relay '"turn_start"'; then
    echo "leak=$(grep -o 'qq[a-z]*zz' "$RELAY_LOG" | head -1)"
  else
    echo "leak=none"
  fi
else
  xdotool key Home type --delay 20 'echo qq'
  xdotool key End type --delay 20 'zz > leak.txt'
  xdotool key Return
  for _ in $(seq 1 150); do [ -s "$W/leak.txt" ] && break; sleep 0.2; done
  echo "leak=$(cat "$W/leak.txt" 2>/dev/null || echo none)"
fi
import -window root "$OUT/handover-probe.png" 2>/dev/null
stop_drav
echo "done=yes"
