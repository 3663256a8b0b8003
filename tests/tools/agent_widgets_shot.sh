#!/usr/bin/env bash
# agent_widgets_shot.sh UI_SHOT PNG_PROBE OUT_DIR THEME
# Takes the agent widgets shot and checks the hovered pill's accent fill and the resting fill.
set -euo pipefail
shot=$1 probe=$2 dir=$3 theme=$4
mkdir -p "$dir"
png="$dir/agent-widgets-$theme.png"
out=$(xvfb-run -a -s '-screen 0 1280x800x24' "$shot" --scene agent_widgets --theme "$theme" --out "$png")
echo "$out"
pixel() { local m; m=$(grep "^mark $1 " <<<"$out") || { echo "no mark $1"; exit 1; }; "$probe" "$png" $(cut -d' ' -f3,4 <<<"$m"); }
got=$(pixel pill_hover); [ "$got" = "2 38 251 255" ] || { echo "hovered pill: got $got, want 2 38 251 255"; exit 1; }
# The resting fill, (247, 247, 247, 247) or (21, 21, 21, 247) premultiplied, over the shadow
# (black at 90) over the panel (245 or 5): 247 + 245 × 165/255 × 8/255 = 252, and 21.
if [ "$theme" = light ]; then rest="252 252 252 255"; else rest="21 21 21 255"; fi
got=$(pixel pill_rest); [ "$got" = "$rest" ] || { echo "resting pill: got $got, want $rest"; exit 1; }
echo "ok: the pill's fills as expected"
