#!/usr/bin/env bash
# account_shot.sh ACCOUNT_SHOT PNG_PROBE OUT_DIR SCENE THEME
# Takes the scene's shot at 1000 × 680 in a home of its own and checks a few pixels.
set -euo pipefail
shot=$1 probe=$2 dir=$3 scene=$4 theme=$5
mkdir -p "$dir"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
png="$dir/account_${scene}_$theme.png"
out=$(env HOME="$home" XDG_DATA_HOME="$home/data" APPDATA= \
      xvfb-run -a -n $((200 + $$ % 700)) -s '-screen 0 1280x800x24' "$shot" --scene "$scene" --theme "$theme" \
      --size 1000x680 --frames 6 --out "$png")
echo "$out"
pixel() { local m; m=$(grep "^mark $1 " <<<"$out") || { echo "no mark $1"; exit 1; }; "$probe" "$png" $(cut -d' ' -f3,4 <<<"$m"); }
check() { local got; got=$(pixel "$1"); [ "$got" = "$2" ] || { echo "$1: got $got, want $2"; exit 1; }; }
if [ "$theme" = light ]; then panel="245 245 246 255"; popup="255 255 255 255"; accent="2 38 251 255";
else panel="5 5 5 255"; popup="34 34 34 255"; accent="129 147 255 255"; fi
case $scene in
  menu|menu_zoomed)
    check below_menu "64 64 64 255"
    check photo "255 0 0 255"
    check hover_row "2 38 251 255"
    check menu_fill "$popup"
    check outside "64 64 64 255"
    ;;
  centre)
    check avatar_fill "$panel"
    check row_fill "$popup"
    check centre_fill "$popup"
    check outside "64 64 64 255"
    ;;
esac
echo "ok: $scene $theme pixels as expected"
