#!/usr/bin/env bash
# chrome_shot.sh CHROME_SHOT PNG_PROBE OUT_DIR SCENE THEME
# Takes the scene's shot at 1000 × 680 and checks a few pixels.
set -euo pipefail
shot=$1 probe=$2 dir=$3 scene=$4 theme=$5
mkdir -p "$dir"
png="$dir/chrome_${scene}_$theme.png"
out=$(xvfb-run -a -n $((200 + $$ % 700)) -s '-screen 0 1280x800x24' "$shot" --scene "$scene" --theme "$theme" \
      --size 1000x680 --frames 6 --out "$png")
echo "$out"
pixel() { local m; m=$(grep "^mark $1 " <<<"$out") || { echo "no mark $1"; exit 1; }; "$probe" "$png" $(cut -d' ' -f3,4 <<<"$m"); }
check() { local got; got=$(pixel "$1"); [ "$got" = "$2" ] || { echo "$1: got $got, want $2"; exit 1; }; }
differs() { local got; got=$(pixel "$1"); [ "$got" != "$2" ] || { echo "$1: still $2"; exit 1; }; }
if [ "$theme" = light ]; then fill="240 241 242 255"; close="196 43 28 255"; panel="245 245 246 255"; border="216 217 220 255";
else fill="5 5 5 255"; close="232 17 35 255"; panel="5 5 5 255"; border="30 30 30 255"; fi
case $scene in
  bar9|bar10)
    check bar_fill "$fill"
    check close_hover "$close"
    check max_plain "$fill"
    # The left group's squares start at L+20, 48, 76, 104: the sidebar and tools toggles are filled.
    differs icon0 "$fill"
    differs icon1 "$fill"
    differs badge "$fill"
    differs pill "$fill"
    differs search "$fill"
    differs dot "$fill"
    check tools_edge "$border"
    check panes "$panel"
    # The sidebar draws its own fill over the panel's.
    if [ "$theme" = light ]; then check sidebar "240 241 242 255"; else check sidebar "17 17 17 255"; fi
    ;;
  jobs)
    check panel_fill "$panel"
    check panel_edge "$border"
    check outside "64 64 64 255"
    ;;
  about)
    # The about frame's dialog fill over its veil.
    if [ "$theme" = light ]; then check about_fill "255 255 255 255"; else check about_fill "17 17 17 255"; fi
    differs veil "$(pixel about_fill)"
    ;;
  link)
    differs backdrop "$panel"
    differs dialog "$(pixel backdrop)"
    ;;
  tools*)
    # The tools panel's fill and its right-edge line.
    check tools_fill "$panel"
    check tools_edge "$border"
    ;;
esac
echo "ok: $scene $theme pixels as expected"
