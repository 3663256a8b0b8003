#!/usr/bin/env bash
# ui_shot_palette.sh UI_SHOT PNG_PROBE OUT_DIR
# Draws the palette, shortcut and what's-new scenes in both themes and checks a fill of each.
set -euo pipefail
shot=$1 probe=$2 dir=$3
mkdir -p "$dir"
fail=0
. "$(dirname "$0")/ui_shot_check.sh"
for theme in light dark; do
  # The selected row's fill is the accent in both themes.
  check palette_suggested "$theme" selected "2 38 251 255"
  check palette_query "$theme" selected "2 38 251 255"
done
check whats_new light band "255 255 255 255"
check whats_new dark band "20 20 21 255"
exit $fail
