#!/usr/bin/env bash
# session_dialogs_shot.sh SHOT PNG_PROBE OUT_DIR SCENE THEME
# Takes the scene's shot in the theme and checks a few pixels.
set -euo pipefail
shot=$1 probe=$2 dir=$3 scene=$4 theme=$5
mkdir -p "$dir"
name=$(sed -E 's/([a-z])([A-Z])/\1_\2/g' <<<"$scene" | tr 'A-Z' 'a-z')
png="$dir/session_${name}_$theme.png"
out=$(xvfb-run -a -n $((200 + $$ % 700)) -s '-screen 0 1280x800x24' "$shot" --scene "$name" --theme "$theme" \
      --frames 6 --out "$png")
echo "$out"
pixel() { local m; m=$(grep "^mark $1 " <<<"$out") || { echo "no mark $1"; exit 1; }; "$probe" "$png" $(cut -d' ' -f3,4 <<<"$m"); }
check() { local got; got=$(pixel "$1"); [ "$got" = "$2 255" ] || { echo "$1: got $got, want $2 255"; exit 1; }; }
pick() { if [ "$theme" = light ]; then echo "$1"; else echo "$2"; fi; }
case $scene in
  NewSessionMenu) check menu_fill "$(pick "255 255 255" "34 34 34")" ;;
  ExportWindow|HandoffWindow) check window_fill "$(pick "255 255 255" "17 17 17")" ;;
esac
echo "ok: $scene $theme pixels as expected"
