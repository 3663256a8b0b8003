#!/usr/bin/env bash
# ui_shot_markdown.sh UI_SHOT PNG_PROBE OUT_DIR THEME REPLY.md
# Draws the reply in the markdown scene and checks the code block fill of the theme.
set -euo pipefail
shot=$1 probe=$2 dir=$3 theme=$4 md=$5
mkdir -p "$dir"
png="$dir/markdown-$theme.png"
out=$(xvfb-run -a -n $((200 + $$ % 700)) -s '-screen 0 1280x800x24' "$shot" --scene markdown --md "$md" --theme "$theme" --out "$png")
echo "$out"
m=$(grep "^mark code_fill " <<<"$out") || { echo "no mark code_fill"; exit 1; }
got=$("$probe" "$png" $(cut -d' ' -f3,4 <<<"$m"))
if [ "$theme" = light ]; then want="236 238 241 255"; else want="18 18 18 255"; fi
[ "$got" = "$want" ] || { echo "code fill: got $got, want $want"; exit 1; }
