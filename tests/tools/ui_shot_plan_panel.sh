#!/usr/bin/env bash
# ui_shot_plan_panel.sh UI_SHOT PNG_PROBE OUT_DIR THEME
# Draws the plan panel scenes and checks the panel's background in the theme's colour and, in
# the dark theme, the awaiting chip's green text.
set -euo pipefail
shot=$1 probe=$2 dir=$3 theme=$4
mkdir -p "$dir"
run() {
  xvfb-run -a -n $((200 + $$ % 700)) -s '-screen 0 1280x800x24' "$shot" --scene "$1" --theme "$theme" \
    --frames 8 --out "$dir/plan-panel-$2-$theme.png"
}
mark() {  # name output -> "x y"
  grep "^mark $1 " <<<"$2" | cut -d' ' -f3,4 || { echo "no mark $1" >&2; exit 1; }
}
check() {  # png mark output want
  local got
  got=$("$probe" "$1" $(mark "$2" "$3"))
  [ "$got" = "$4" ] || { echo "$2: got $got, want $4"; exit 1; }
  echo "$2 ok ($got)"
}
if [ "$theme" = light ]; then bg="245 245 246 255"; else bg="5 5 5 255"; fi
for scene in awaiting document menus narrow; do
  out=$(run "plan_panel.$scene" "$scene")
  echo "$out"
  check "$dir/plan-panel-$scene-$theme.png" background "$out" "$bg"
done
if [ "$theme" = dark ]; then
  out=$(run plan_panel.awaiting awaiting)
  # The chip text is 10.5 points: its glyphs come within a few steps of the colour.
  read -r _ _ r g b _ dist <<<"$("$probe" "$dir/plan-panel-awaiting-$theme.png" --nearest 180 250 114 \
    $(mark chip_from "$out") $(mark chip_to "$out"))"
  [ "$dist" -le 16 ] || { echo "chip text: nearest $r $g $b is $dist away from #B4FA72"; exit 1; }
  echo "chip text ok ($r $g $b)"
fi
