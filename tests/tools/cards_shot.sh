#!/usr/bin/env bash
# cards_shot.sh UI_SHOT PNG_PROBE OUT_DIR THEME
# Takes the card kit shot and checks that a pill's fill is the status colour blended at
# alpha 46 over what lies beside the pill.
set -euo pipefail
shot=$1 probe=$2 dir=$3 theme=$4
mkdir -p "$dir"
png="$dir/cards-kit-$theme.png"
out=$(xvfb-run -a -s '-screen 0 1280x800x24' "$shot" --scene cards-kit --theme "$theme" --out "$png")
echo "$out"
pixel() { local m; m=$(grep "^mark $1 " <<<"$out") || { echo "no mark $1"; exit 1; }; "$probe" "$png" $(cut -d' ' -f3,4 <<<"$m"); }
if [ "$theme" = light ]; then fg=(15 110 42); else fg=(180 250 114); fi
read -r br bg bb _ <<<"$(pixel beside)"
read -r pr pg pb _ <<<"$(pixel pill)"
bgs=("$br" "$bg" "$bb") got=("$pr" "$pg" "$pb")
for i in 0 1 2; do
  want=$(( (bgs[i] * (255 - 46) + fg[i] * 46 + 127) / 255 ))
  diff=$(( got[i] - want )); diff=${diff#-}
  ((diff <= 2)) || { echo "pill channel $i: got ${got[i]}, want $want over ${bgs[i]}"; exit 1; }
done
echo "ok: pill fill blended at alpha 46"
