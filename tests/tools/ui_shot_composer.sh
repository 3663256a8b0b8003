#!/usr/bin/env bash
# ui_shot_composer.sh UI_SHOT PNG_PROBE OUT_DIR
# Draws the composer scenes in both themes and looks for the colours each must show.
set -euo pipefail
shot=$1 probe=$2 dir=$3
mkdir -p "$dir"
# All the shots share one X server. The shots get a home of their own: a scene that looks up
# commands on the path runs the login shell, and the user's profile can hold it for seconds.
if [ -z "${COMPOSER_UNDER_XVFB:-}" ]; then
  exec xvfb-run -a -n $((300 + $$ % 600)) -s '-screen 0 1280x800x24' env COMPOSER_UNDER_XVFB=1 bash "$0" "$@"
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
  for scene in composer slash_menu footer_working footer_idle landing; do shoot "$scene" "$theme"; done
done
want "$dir/composer-dark.png" "dark /plan accent" 244 114 182
want "$dir/composer-dark.png" "dark gauge red arc" 224 85 85
want "$dir/composer-light.png" "light /plan accent" 173 33 102
want "$dir/composer-light.png" "light gauge red arc" 192 39 44
want "$dir/slash_menu-dark.png" "dark slash menu fill" 18 18 18
want "$dir/slash_menu-light.png" "light slash menu fill" 236 238 241
want "$dir/footer_idle-dark.png" "dark relay offline" 224 85 85
want "$dir/footer_working-dark.png" "dark stop square" 232 154 158
want "$dir/landing-dark.png" "dark landing title" 230 230 230
exit $fail
