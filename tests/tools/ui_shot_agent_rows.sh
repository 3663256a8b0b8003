#!/usr/bin/env bash
# ui_shot_agent_rows.sh UI_SHOT PNG_PROBE OUT_DIR
# Draws the rows-and-cards scenes in both themes and finds their marker colours.
set -euo pipefail
shot=$1 probe=$2 dir=$3
mkdir -p "$dir"
# All the shots share one X server.
if [ -z "${AGENT_ROWS_UNDER_XVFB:-}" ]; then
  exec xvfb-run -a -n $((200 + $$ % 700)) -s '-screen 0 1280x800x24' env AGENT_ROWS_UNDER_XVFB=1 bash "$0" "$@"
fi
# A home of its own: the cloud strip reads whether a session is signed in.
HOME=$(mktemp -d)
export HOME XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config APPDATA=$HOME/appdata
unset DRAV_TOKEN DRAV_API_KEY
trap 'rm -rf "$HOME"' EXIT
fail=0
run() {  # scene theme
  "$shot" --scene "$1" --theme "$2" --frames 8 \
    --out "$dir/${1//./-}-$2.png" >/dev/null
}
find_colour() {  # scene theme r g b x0 y0 x1 y1
  local png="$dir/${1//./-}-$2.png" got
  got=$("$probe" "$png" --nearest "$3" "$4" "$5" "$6" "$7" "$8" "$9")
  if [ "$(cut -d' ' -f7 <<<"$got")" = "0" ]; then echo "$1 $2: found $3 $4 $5 at $got"
  else echo "$1 $2: no $3 $4 $5 (nearest $got)"; fail=1; fi
}
for scene in agent_pane.spawn_request agent_pane.cloud_strip agent_pane.worker_details agent_pane.composer_rows \
             agent_pane.model_panel; do
  for theme in dark light; do run "$scene" "$theme" || { echo "$scene $theme: ui-shot failed"; fail=1; }; done
done
# The spawn card's status square, dark green in the dark theme.
# (the card starts 14 points in, its contents 12 further; the square is the first thing there)
find_colour agent_pane.spawn_request dark 180 250 114 20 300 40 800
find_colour agent_pane.spawn_request light 15 110 42 20 300 40 800
# Signed out, the lease strip's accent bar is green.
find_colour agent_pane.cloud_strip dark 180 250 114 0 300 1280 800
# The model panel's score bars are filled with the strong blue in both themes.
find_colour agent_pane.model_panel dark 2 38 251 0 0 1280 800
find_colour agent_pane.model_panel light 2 38 251 0 0 1280 800
exit $fail
