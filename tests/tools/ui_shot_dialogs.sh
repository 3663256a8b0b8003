#!/usr/bin/env bash
# ui_shot_dialogs.sh UI_SHOT PNG_PROBE OUT_DIR THEME
# Draws the framed windows' scenes in one theme and finds their fills: the dialogs' white /
# RGB(17,17,17), the sign-in card's white / RGB(22,22,22) and its primary button's green.
set -euo pipefail
shot=$1 probe=$2 dir=$3 theme=$4
mkdir -p "$dir"
# All the shots share one X server.
if [ -z "${DIALOGS_UNDER_XVFB:-}" ]; then
  exec xvfb-run -a -n $((200 + $$ % 700)) -s '-screen 0 1280x800x24' env DIALOGS_UNDER_XVFB=1 bash "$0" "$@"
fi
fail=0
find_colour() {  # scene r g b x0 y0 x1 y1
  local png="$dir/$1-$theme.png" got
  got=$("$probe" "$png" --nearest "$2" "$3" "$4" "$5" "$6" "$7" "$8")
  if [ "$(cut -d' ' -f7 <<<"$got")" = "0" ]; then echo "$1 $theme: found $2 $3 $4 at $got"
  else echo "$1 $theme: no $2 $3 $4 (nearest $got)"; fail=1; fi
}
for scene in signin_form signin_code signed_out_card voice_card account_menu about permissions link_confirm; do
  "$shot" --scene "$scene" --theme "$theme" --frames 8 \
    --out "$dir/$scene-$theme.png" >/dev/null || { echo "$scene $theme: ui-shot failed"; fail=1; }
done
if [ "$theme" = light ]; then
  dialog="255 255 255" card="255 255 255" green="15 110 42"
else
  dialog="17 17 17" card="22 22 22" green="180 250 114"
fi
for scene in signed_out_card voice_card about permissions link_confirm; do
  # shellcheck disable=SC2086
  find_colour "$scene" $dialog 0 0 1280 800
done
# shellcheck disable=SC2086
find_colour signin_form $card 0 0 1280 800
# shellcheck disable=SC2086
find_colour signin_form $green 0 0 1280 800
# shellcheck disable=SC2086
find_colour signin_code $card 0 0 1280 800
exit $fail
