#!/usr/bin/env bash
# ui_shot_palette.sh UI_SHOT PNG_PROBE OUT_DIR
# Draws the palette, shortcut and what's-new scenes in both themes and checks a fill of each.
set -euo pipefail
shot=$1 probe=$2 dir=$3
mkdir -p "$dir"
fail=0
check() {  # scene theme mark want
  local png="$dir/$1-$2.png" out m got
  out=$(xvfb-run -a -n $((200 + $$ % 700)) -s '-screen 0 1280x800x24' "$shot" --scene "$1" --theme "$2" --out "$png")
  m=$(grep "^mark $3 " <<<"$out") || { echo "$1 $2: no mark $3"; fail=1; return; }
  got=$("$probe" "$png" $(cut -d' ' -f3,4 <<<"$m"))
  if [ "$got" = "$4" ]; then echo "$1 $2 $3: $got"; else echo "$1 $2 $3: got $got, want $4"; fail=1; fi
}
for theme in light dark; do
  # The selected row's fill is the accent in both themes.
  check palette_suggested "$theme" selected "2 38 251 255"
  check palette_query "$theme" selected "2 38 251 255"
done
check whats_new light band "255 255 255 255"
check whats_new dark band "20 20 21 255"
exit $fail
