#!/usr/bin/env bash
# ui_shot_many_vertices.sh UI_SHOT PNG_PROBE OUT_DIR RENDERER
# Draws a list of more than 65,536 vertices and checks that its last squares show in their own
# colours where they were drawn, and that nothing landed on the blank stretch under the strip.
set -euo pipefail
shot=$1 probe=$2 dir=$3 renderer=$4
mkdir -p "$dir"
png="$dir/many-vertices-$renderer.png"
out=$(xvfb-run -a -n $((200 + $$ % 700)) -s '-screen 0 1280x800x24' "$shot" --scene many-vertices --theme dark \
      --renderer "$renderer" --out "$png")
echo "$out"
fail=0
mark() { grep "^mark $1 " <<<"$out" | cut -d' ' -f3,4; }
read -r vertices _ <<<"$(mark vertices)"
[ "${vertices%.*}" -gt 65536 ] || { echo "only $vertices vertices before the squares"; fail=1; }
want=("230 40 40" "40 200 60" "40 80 230" "240 200 30")
for k in 0 1 2 3; do
  read -r r g b _ <<<"$("$probe" "$png" $(mark "square$k"))"
  [ "$r $g $b" = "${want[k]}" ] || { echo "square $k: $r $g $b, want ${want[k]}"; fail=1; }
done
read -r r g b _ <<<"$("$probe" "$png" $(mark blank))"
[ "$r" -lt 200 ] || [ "$g" -lt 200 ] || [ "$b" -lt 200 ] || { echo "blank stretch drawn on: $r $g $b"; fail=1; }
[ $fail = 0 ] && echo "ok: the squares past 65,536 vertices drew whole ($renderer)"
exit $fail
