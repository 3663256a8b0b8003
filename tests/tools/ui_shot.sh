#!/usr/bin/env bash
# ui_shot.sh UI_SHOT PNG_PROBE OUT_DIR THEME RENDERER
# Takes the gallery shot and checks the panel fill, a key cap's fill and a colour emoji.
set -euo pipefail
shot=$1 probe=$2 dir=$3 theme=$4 renderer=$5
mkdir -p "$dir"
png="$dir/gallery-$theme-$renderer.png"
out=$(xvfb-run -a -s '-screen 0 1280x800x24' "$shot" --scene gallery --theme "$theme" \
      --renderer "$renderer" --out "$png")
echo "$out"
want_renderer=opengl3; [ "$renderer" = gl2 ] && want_renderer=opengl2
grep -qx "renderer $want_renderer" <<<"$out" || { echo "expected $want_renderer"; exit 1; }
pixel() { local m; m=$(grep "^mark $1 " <<<"$out") || { echo "no mark $1"; exit 1; }; "$probe" "$png" $(cut -d' ' -f3,4 <<<"$m"); }
if [ "$theme" = light ]; then panel="245 245 246 255"; cap="228 229 232 255"; else panel="5 5 5 255"; cap="42 42 42 255"; fi
got=$(pixel panel); [ "$got" = "$panel" ] || { echo "panel fill: got $got, want $panel"; exit 1; }
got=$(pixel keycap); [ "$got" = "$cap" ] || { echo "key cap fill: got $got, want $cap"; exit 1; }
read -r r g b a <<<"$(pixel emoji)"
max=$r; min=$r
for c in $g $b; do ((c > max)) && max=$c; ((c < min)) && min=$c; done
((max - min > 40)) || { echo "emoji pixel is grey: $r $g $b"; exit 1; }
echo "ok: panel, key cap and emoji pixels as expected"
