#!/usr/bin/env bash
# ui_shot_prompt_helpers.sh UI_SHOT PNG_PROBE OUT_DIR
# Draws the prompt helpers' scenes in both themes and looks for the colours each must show.
set -euo pipefail
shot=$1 probe=$2 dir=$3
mkdir -p "$dir"
# All the shots share one X server. The shots get a home of their own: a scene that looks up
# commands on the path runs the login shell, and the user's profile can hold it for seconds.
if [ -z "${PROMPT_HELPERS_UNDER_XVFB:-}" ]; then
  exec xvfb-run -a -n $((300 + $$ % 600)) -s '-screen 0 1280x800x24' env PROMPT_HELPERS_UNDER_XVFB=1 bash "$0" "$@"
fi
rm -rf "$dir/home"
mkdir -p "$dir/home"
export HOME="$dir/home"
fail=0
shoot() {  # scene theme
  "$shot" --scene "$1" --theme "$2" --frames 6 --out "$dir/$1-$2.png" >/dev/null
}
want() {  # png label r g b
  local n
  n=$("$probe" "$1" --count "$3" "$4" "$5")
  if [ "$n" -gt 0 ]; then echo "$2: $n pixels"; else echo "$2: none of ($3,$4,$5)"; fail=1; fi
}
for theme in dark light; do
  for scene in history_all history_prompts chip_bar branch_picker dir_picker version_list info_card feature_card; do
    shoot "$scene" "$theme"
  done
done
want "$dir/history_all-dark.png" "dark history fill" 18 18 18
want "$dir/history_all-light.png" "light history fill" 236 238 241
want "$dir/history_all-dark.png" "dark selected row" 50 50 50
want "$dir/history_prompts-light.png" "light selected row" 223 225 230
want "$dir/chip_bar-dark.png" "dark project green" 180 250 114
want "$dir/chip_bar-light.png" "light project green" 15 110 42
for theme in dark light; do
  want "$dir/branch_picker-$theme.png" "$theme branch highlight" 2 38 251
  want "$dir/dir_picker-$theme.png" "$theme folder highlight" 2 38 251
  want "$dir/version_list-$theme.png" "$theme version highlight" 2 38 251
done
want "$dir/info_card-dark.png" "dark card fill" 34 34 34
want "$dir/info_card-light.png" "light card outline" 205 210 221
want "$dir/feature_card-dark.png" "dark feature card fill" 17 17 17
want "$dir/feature_card-light.png" "light feature card fill" 237 237 239
want "$dir/feature_card-light.png" "light key chip fill" 228 229 232
exit $fail
