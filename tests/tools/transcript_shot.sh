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
# A fill is a run of at least N rows of its colour down a column through the card.
find_fill() {
  local runs
  runs=$("$probe" "$png" --column $3 40 2200 | awk -v c="$1 255" -v n="$4" '($3 " " $4 " " $5 " " $6) == c && $2 - $1 >= n')
  echo "$2 at x=$3: ${runs:-none}" | head -3
  [ -n "$runs" ] || { echo "no $2 fill ($1) in the shot"; exit 1; }
}
find_fill "$tool" "tool frame" 300 20
# 4 points inside the pill's rounded left end, left of its sparkle and label.
find_fill "$pill" "skill pill" 20 12
echo "ok: tool frame and skill pill fills found"
