#!/usr/bin/env bash
# decision_cards_shot.sh UI_SHOT PNG_PROBE OUT_DIR THEME
# Takes the decision cards shot and checks the primary button's fill and an added row's
# background in the theme.
set -euo pipefail
shot=$1 probe=$2 dir=$3 theme=$4
mkdir -p "$dir"
png="$dir/decision-cards-$theme.png"
out=$(xvfb-run -a -s '-screen 0 1600x1000x24' "$shot" --scene decision_cards --theme "$theme" --size 1600x1000 --out "$png")
echo "$out"
pixel() { local m; m=$(grep "^mark $1 " <<<"$out") || { echo "no mark $1"; exit 1; }; "$probe" "$png" $(cut -d' ' -f3,4 <<<"$m"); }
if [ "$theme" = light ]; then primary=(15 110 42) added=(223 245 230); else primary=(180 250 114) added=(14 43 28); fi
check() {
  local name=$1; shift
  read -r r g b _ <<<"$(pixel "$name")"
  local got=("$r" "$g" "$b") want=("$@")
  for i in 0 1 2; do
    diff=$(( got[i] - want[i] )); diff=${diff#-}
    ((diff <= 2)) || { echo "$name channel $i: got ${got[i]}, want ${want[i]}"; exit 1; }
  done
  echo "ok: $name is ${want[*]}"
}
check primary "${primary[@]}"
check added_row "${added[@]}"
