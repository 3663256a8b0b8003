#!/usr/bin/env bash
# tabs_shot.sh TABS_SHOT PNG_PROBE OUT_DIR SCENE THEME
# Takes the scene's shot and checks a few pixels.
set -euo pipefail
shot=$1 probe=$2 dir=$3 scene=$4 theme=$5
mkdir -p "$dir"
name=$scene; [ "$scene" = launcher ] && name="launcher_$theme"
png="$dir/$name.png"
out=$(xvfb-run -a -s '-screen 0 1280x800x24' "$shot" --scene "$scene" --theme "$theme" --frames 6 --out "$png")
echo "$out"
pixel() { local m; m=$(grep "^mark $1 " <<<"$out") || { echo "no mark $1"; exit 1; }; "$probe" "$png" $(cut -d' ' -f3,4 <<<"$m"); }
check() { local got; got=$(pixel "$1"); [ "$got" = "$2" ] || { echo "$1: got $got, want $2"; exit 1; }; }
if [ "$scene" = pane_split ]; then
  check outer_divider "30 30 30 255"
  check inner_divider "30 30 30 255"
  check pane0 "5 5 5 255"
  # The cross of the first pane's close button is drawn (anti-aliased grey on the fill).
  [ "$(pixel close_center)" != "5 5 5 255" ] || { echo "no close button under the pointer"; exit 1; }
  # Only the pane under the pointer offers its close button.
  check pane1_close_center "5 5 5 255"
else
  if [ "$theme" = light ]; then check panel "255 255 255 255"; check backdrop "130 130 130 255";
  else check panel "17 17 17 255"; check backdrop "3 3 3 255"; fi
fi
echo "ok: $name pixels as expected"
