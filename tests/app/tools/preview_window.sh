#!/bin/bash
# The live preview in the real window: the fake relay has the agent open a loopback page, the
# tools panel (open from the settings) shows it live on its Preview tab, the strip's sixth icon,
# through chromium. RELAY_LOG is the fake relay's log. PREVIEW_STEPS names what follows once the
# page shows: "keys" types into the page's field through the picture, "shot" closes the page so
# the screenshot shows. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
STEPS=${PREVIEW_STEPS:-}
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"tools_open":true,"tools_view":"preview"}'
eval "$(xdotool getwindowgeometry --shell "$win")"
WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
POKE="/usr/bin/python3 $(dirname "$0")/../../support/cdp_poke.py"
# Pixels near one colour ("R G B", each within 12), as "count mean-x mean-y" in screen points.
pixels_near() {
  local r g b
  read -r r g b <<<"$1"
  lo() { echo $(($1 > 12 ? $1 - 12 : 0)); }
  hi() { echo $(($1 < 243 ? $1 + 12 : 255)); }
  # The panel's half of the window is enough.
  xpixels range "$((WW / 2))x${WH}+${WX}+${WY}" "$(lo $r)" "$(hi $r)" "$(lo $g)" "$(hi $g)" "$(lo $b)" "$(hi $b)"
}
# wait_pixels "R G B" MIN: waits (up to 60 s) until at least MIN pixels show that colour; sets
# n, px, py.
wait_pixels() {
  for _ in $(seq 1 600); do
    read -r n px py <<<"$(pixels_near "$1")"
    [ "$n" -ge "$2" ] && return 0
    sleep 0.1
  done
  return 1
}
# The live preview's own DevTools port file (the agent's page tool uses other folders).
# eye_shot NAME: a shot only for a look by eye, taken when SHOT_DIR names a folder for it.
eye_shot() { [ -z "${SHOT_DIR:-}" ] || import -window root "$SHOT_DIR/$1.png" 2>/dev/null; }
port_file() { ls "${TMPDIR:-/tmp}"/drav-live-preview-*/DevToolsActivePort 2>/dev/null | head -1; }
# page_eval JS WANT: evaluates JS in the preview's page until it gives WANT (JSON), up to 60 s;
# prints the last value.
page_eval() {
  local got=""
  for _ in $(seq 1 120); do
    got=$($POKE --port-file "$(port_file)" --action eval --expression "$1" 2>/dev/null | sed -n 's/^value=//p')
    [ "$got" = "$2" ] && break
    sleep 0.5
  done
  printf '%s' "$got"
}
sleep 1
# The Preview tab: the last of the six icons of the panel's strip.
xdotool mousemove $((WX + 410)) $((WY + 51)) click 1
sleep 0.5
xdotool mousemove $((WX + WW / 2 + 150)) $((WY + WH - 95)) click 1
sleep 0.5
xdotool type --delay 20 "please show me the page"
sleep 0.3
xdotool key Return
wait_for_relay '"tool_result"' || echo "tool_result=no"
eye_shot preview-after-prompt
wait_pixels "255 0 255" 5000
echo "magenta_pixels=$n"
eye_shot preview-live

conf="${APPDATA:+$APPDATA/drav/config}"
conf="${conf:-$HOME/.drav}"
tabs_file="$conf/tab_settings.json"
# The palette's "Toggle Vertical Tabs", run by keys: the tab settings file changes when it ran.
palette_toggle() {
  xdotool key ctrl+shift+p
  sleep 0.5
  xdotool type --delay 40 'tvt'
  sleep 0.5
  xdotool key Return
}
if [ "$STEPS" = keys ]; then
  # A click on the page's green field gives the picture the keys and the field the caret.
  wait_pixels "0 255 0" 500 || echo "field=no"
  xdotool mousemove "$px" "$py" click 1
  # The press reached the page (its field has the caret) in the frame that gave the picture the
  # keys, so the keys typed next are the page's.
  echo "field_focused=$(page_eval 'document.activeElement && document.activeElement.id' '"f"')"
  xdotool type --delay 40 "hello drav"
  echo "typed=$(page_eval 'document.getElementById("f").value' '"hello drav"')"
  before=$(cat "$tabs_file" 2>/dev/null)
  # With the picture focused the palette's keys are the page's.
  palette_toggle
  echo "page_keys=$(page_eval 'keys.join(" ")' '"p+c+s Enter"')"
  echo "typed_after_chord=$(page_eval 'document.getElementById("f").value' '"hello dravtvt"')"
  sleep 1
  [ "$(cat "$tabs_file" 2>/dev/null)" = "$before" ] && echo "palette_ran_while_focused=no" || echo "palette_ran_while_focused=yes"
  # A click on the conversation takes the keys back: the palette runs the command.
  xdotool mousemove $((WX + WW * 3 / 4)) $((WY + WH / 2)) click 1
  # Nothing shows that the picture let the keys go; a loaded machine gets time for the frame.
  sleep 2
  palette_toggle
  for _ in $(seq 1 100); do [ "$(cat "$tabs_file" 2>/dev/null)" != "$before" ] && break; sleep 0.1; done
  [ "$(cat "$tabs_file" 2>/dev/null)" != "$before" ] && echo "palette_ran_after=yes" || echo "palette_ran_after=no"
  echo "field_after=$($POKE --port-file "$(port_file)" --action eval --expression 'document.getElementById("f").value' 2>/dev/null | sed -n 's/^value=//p')"
fi
if [ "$STEPS" = shot ]; then
  # The page closes under the live preview: the tab falls back to the agent's screenshot.
  $POKE --port-file "$(port_file)" --action close >/dev/null 2>&1 || echo "close=no"
  wait_pixels "0 255 255" 5000
  echo "cyan_pixels=$n"
  read -r n px py <<<"$(pixels_near "255 0 255")"
  echo "magenta_after=$n"
  eye_shot preview-screenshot
fi
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
[ -z "${SHOT_DIR:-}" ] || cp "$OUT/drav.log" "$SHOT_DIR/drav.log"
echo "done=yes"
