#!/usr/bin/env bash
# pane_shot.sh PANE_SHOT PNG_PROBE OUT_DIR SHOT   (SHOT: empty_dark, empty_light, nohelp_dark, ghost_dark, ghost_light)
# Takes the shot and checks the pane fill and the prompt area at a few pixels.
set -euo pipefail
shot=$1 probe=$2 dir=$3 name=$4
mkdir -p "$dir"
theme=${name##*_}
case $name in
  empty_*) flags=(--empty) ;;
  nohelp_*) flags=(--empty --no-help-block) ;;
  ghost_*) flags=(--ghost) ;;
esac
png="$dir/pane-$name.png"
out=$(xvfb-run -a -n $((200 + $$ % 700)) -s '-screen 0 1280x800x24' "$shot" "${flags[@]}" --theme "$theme" --out "$png")
echo "$out"
pixel() { local m; m=$(grep "^mark $1 " <<<"$out") || { echo "no mark $1"; exit 1; }; "$probe" "$png" $(cut -d' ' -f3,4 <<<"$m"); }
check() { local got; got=$(pixel "$1"); [ "$got" = "$2" ] || { echo "$1: got $got, want $2"; exit 1; }; }
if [ "$theme" = light ]; then
  check pane_fill "245 245 246 255"; check prompt_area "216 217 220 255"
else
  check pane_fill "5 5 5 255"; check prompt_area "30 30 30 255"
fi
echo "ok: $name pixels as expected"
