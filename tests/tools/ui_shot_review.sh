#!/usr/bin/env bash
# ui_shot_review.sh UI_SHOT PNG_PROBE OUT_DIR
# Draws the review panel's scenes (language bar, cards, comment and commit boxes, base picker,
# editor) in both themes
# and checks the bar's fill and top edge, the tinted diff rows and the editor's bands.
set -euo pipefail
shot=$1 probe=$2 dir=$3
mkdir -p "$dir"
# All the shots share one X server, and each scene is drawn once per theme: its marks are kept.
if [ -z "${REVIEW_UNDER_XVFB:-}" ]; then
  exec xvfb-run -a -n $((200 + $$ % 700)) -s '-screen 0 1280x800x24' env REVIEW_UNDER_XVFB=1 bash "$0" "$@"
fi
rm -f "$dir"/review-*.marks
fail=0
check() {  # theme mark want [scene]
  local scene=${4:-review-langbar}
  local png="$dir/$scene-$1.png" marks="$dir/$scene-$1.marks" m got
  if [ ! -f "$marks" ]; then
    "$shot" --scene "$scene" --theme "$1" --out "$png" >"$marks.new" || { echo "$1: $scene not drawn"; fail=1; return; }
    mv "$marks.new" "$marks"
  fi
  m=$(grep "^mark $2 " "$marks") || { echo "$1: no mark $2"; fail=1; return; }
  got=$("$probe" "$png" $(cut -d' ' -f3,4 <<<"$m"))
  if [ "$got" = "$3" ]; then echo "$1 $2: $got"; else echo "$1 $2: got $got, want $3"; fail=1; fi
}
check light bar_fill "255 255 255 255"
check dark bar_fill "17 17 17 255"
check light bar_edge "216 217 220 255"
check dark bar_edge "30 30 30 255"
# The panel's diff rows: the removed and added fills of both themes.
check dark removed_row "51 20 22 255" review-panel
check light removed_row "251 227 229 255" review-panel
check dark added_row "14 43 28 255" review-panel
check light added_row "223 245 230 255" review-panel
# The cards scene: the expanded card's rows, beside a collapsed and a truncated card.
check dark removed_row "51 20 22 255" review-card
check light removed_row "251 227 229 255" review-card
check dark added_row "14 43 28 255" review-card
check light added_row "223 245 230 255" review-card
check dark truncated_removed_row "51 20 22 255" review-card
check light truncated_added_row "223 245 230 255" review-card
# The comment box, the commit box and the base picker open over the one-card panel, whose
# rows still show beside them.
for scene in review-comment review-commit review-picker; do
  check dark removed_row "51 20 22 255" $scene
  check light removed_row "251 227 229 255" $scene
  check dark added_row "14 43 28 255" $scene
  check light added_row "223 245 230 255" $scene
done
# The editor's header and error strip fills.
check dark header_fill "5 5 5 255" review-editor
check light header_fill "240 241 242 255" review-editor
check dark strip_fill "5 5 5 255" review-editor
check light strip_fill "240 241 242 255" review-editor
exit $fail
