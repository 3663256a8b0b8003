#!/usr/bin/env bash
# ui_shot_drive.sh UI_SHOT PNG_PROBE OUT_DIR THEME
# Draws the Drive scenes over a Drive in a HOME of their own and checks the panel's background
# in the theme's colour.
set -euo pipefail
shot=$1 probe=$2 dir=$3 theme=$4
mkdir -p "$dir"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache \
  XDG_STATE_HOME=$home/.local/state
if [ "$theme" = light ]; then bg="245 245 246 255"; else bg="5 5 5 255"; fi
for scene in tab workflow env notebook; do
  out=$(xvfb-run -a -n $((200 + $$ % 700)) -s '-screen 0 1280x800x24' "$shot" --scene "drive.$scene" \
    --theme "$theme" --frames 8 --out "$dir/drive-$scene-$theme.png")
  echo "$out"
  got=$("$probe" "$dir/drive-$scene-$theme.png" $(grep '^mark background ' <<<"$out" | cut -d' ' -f3,4))
  [ "$got" = "$bg" ] || { echo "$scene background: got $got, want $bg"; exit 1; }
  echo "$scene background ok ($got)"
done
