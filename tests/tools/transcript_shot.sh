#!/usr/bin/env bash
# transcript_shot.sh UI_SHOT PNG_PROBE OUT_DIR THEME CONVO
# Shoots the transcript scene tall enough for the whole fixture and finds the tool frame's and
# the skill pill's fills.
set -euo pipefail
shot=$1 probe=$2 dir=$3 theme=$4 convo=$5
mkdir -p "$dir"
png="$dir/transcript-$theme.png"
xvfb-run -a -s '-screen 0 1280x2400x24' "$shot" --scene transcript --convo "$convo" --theme "$theme" \
  --size 1280x2200 --frames 8 --out "$png"
if [ "$theme" = light ]; then tool="233 234 237"; pill="228 232 255"; else tool="30 30 30"; pill="7 12 44"; fi
find_fill() {
  local got
  got=$("$probe" "$png" --nearest $1 0 0 1280 2200)
  echo "$2: $got"
  [ "$(awk '{print $7}' <<<"$got")" = 0 ] || { echo "no $2 fill ($1) in the shot"; exit 1; }
}
find_fill "$tool" "tool frame"
find_fill "$pill" "skill pill"
echo "ok: tool frame and skill pill fills found"
