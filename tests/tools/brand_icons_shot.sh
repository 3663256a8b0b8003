#!/usr/bin/env bash
# brand_icons_shot.sh SHOT PNG_PROBE OUT_DIR MAKE_SCRIPT
# Shoots the brand-icons scene and checks that each mark shows its shape's colour (as the
# drawing script lists it, within the palette's rounding) and the backdrop stays grey.
set -euo pipefail
shot=$1 probe=$2 dir=$3 list=$4
mkdir -p "$dir"
png="$dir/brand_icons.png"
out=$(xvfb-run -a -n $((200 + $$ % 700)) -s '-screen 0 1280x800x24' "$shot" --scene brand-icons --size 900x300 \
      --frames 4 --out "$png")
echo "$out"
pixel() { local m; m=$(grep "^mark $1 " <<<"$out") || { echo "no mark $1"; exit 1; }; "$probe" "$png" $(cut -d' ' -f3,4 <<<"$m"); }
near() { local a=$1 b=$2; [ $(( a > b ? a - b : b - a )) -le 12 ]; }
[ "$(pixel outside)" = "64 64 64 255" ] || { echo "outside: got $(pixel outside)"; exit 1; }
n=0
while read -r name _ colour _ _; do
  hex=${colour#\#}
  want=($((16#${hex:0:2})) $((16#${hex:2:2})) $((16#${hex:4:2})))
  got=($(pixel "$name"))
  for c in 0 1 2; do near "${got[$c]}" "${want[$c]}" || { echo "$name: got ${got[*]}, want ${want[*]}"; exit 1; }; done
  n=$((n + 1))
done < <(sed -n '/^LIST$/q; /<<.LIST./,$p' "$list" | tail -n +2)
[ "$n" -eq 13 ] || { echo "checked $n marks, want 13"; exit 1; }
echo "ok: 13 brand marks drawn"
