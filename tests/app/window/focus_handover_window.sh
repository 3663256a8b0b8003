#!/bin/bash
# Keys typed straight after the input that opens a field asking for the keyboard, on two busy
# cores: drav and four busy loops share cores 0 and 1 while the opening input and the word go
# in, with no pause between them (one xdotool call, --delay 0).
#   HANDOVER_MODE=palette|tools|model focus_handover_window.sh DRAV OUT
# MODE palette: Ctrl+Shift+P, "tvt", Return (runs Toggle Vertical Tabs only if the field had
#   all of it); prints "tabs=" with the tab settings file after.
# MODE tools: Ctrl+Shift+F, "needle"; prints "hits=" (the search hits' highlight pixels).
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
BUSY=()
busy_on() {
  for _ in 1 2 3 4; do
    taskset -c 0,1 sh -c 'while :; do :; done' &
    BUSY+=($!)
  done
}
busy_off() {
  [ ${#BUSY[@]} -gt 0 ] && kill "${BUSY[@]}" 2>/dev/null
  BUSY=()
}
trap busy_off EXIT
conf="${APPDATA:+$APPDATA/drav/config}"
conf="${conf:-$HOME/.drav}"
W=$HOME/work
mkdir -p "$W"
printf 'one\nthe needle is here\n' > "$W/hello.txt"
if [ "$MODE" = model ]; then
  start_drav "$DRAV" "$OUT" '{}'
else
  start_drav "$DRAV" "$OUT" '{"agent_first":false,"cursor_blink":false,"ai_ghost":false}'
fi
# Every thread drav has and starts later runs on the two cores.
taskset -a -p -c 0,1 "$PID" >/dev/null
eval "$(xdotool getwindowgeometry --shell "$win")"
WIN="${WIDTH}x${HEIGHT}+$X+$Y"

case $MODE in
  palette)
    wait_settled "$WIN" 2
    busy_on
    xdotool key ctrl+shift+p type --delay 0 tvt
    xdotool key Return
    for _ in $(seq 1 150); do [ -s "$conf/tab_settings.json" ] && break; sleep 0.2; done
    busy_off
    import -window root "$OUT/handover-palette.png" 2>/dev/null
    echo "tabs=$(tr -d '\n' < "$conf/tab_settings.json" 2>/dev/null)"
    ;;
  tools)
    wait_settled "$WIN" 2
    busy_on
    xdotool key ctrl+shift+f type --delay 0 needle
    # The search walks the folder after a pause; its hits' highlight (#26357a) then holds still.
    hits=0
    last=-1
    for _ in $(seq 1 150); do
      sleep 0.2
      read -r hits _ <<<"$(xpixels count "$WIN" 38 53 122)"
      [ "${hits:-0}" -gt 20 ] && [ "$hits" = "$last" ] && break
      last=$hits
    done
    busy_off
    echo "hits=${hits:-0}"
    import -window root "$OUT/handover-tools.png" 2>/dev/null
    # Closed by its chord, which hands the keyboard back to the prompt.
    xdotool key ctrl+shift+backslash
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

[ "$MODE" = model ] || wait_settled "$WIN" 2
if [ "$MODE" = model ]; then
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
