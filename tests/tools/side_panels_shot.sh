#!/usr/bin/env bash
# side_panels_shot.sh SHOT PNG_PROBE OUT_DIR SCENE THEME
# Takes the scene's shot in the theme and checks a few pixels.
set -euo pipefail
prefix=side
source "$(dirname "$0")/scene_shot.sh" "$@"
muted=$(pick "95 97 103" "155 155 155"); accent=$(pick "2 38 251" "129 147 255"); green=$(pick "15 110 42" "180 250 114")
case $scene in
  Sidebar)
    check focused_fill "$(pick "228 232 255" "50 50 50")"
    check star0 "$muted"; check star1 "$accent"; check star2 "$green"
    check badge2 "$green"
    check panel "$(pick "240 241 242" "17 17 17")" ;;
  SessionMenu) check menu_fill "$(pick "255 255 255" "34 34 34")" ;;
  SessionCard) check card_fill "$(pick "245 245 246" "5 5 5")" ;;
  RunsDashboard)
    check dash_bg "$(pick "245 245 246" "5 5 5")"
    check dot_running "$accent"; check dot_blocked "$green"
    check card_rest "$(pick "255 255 255" "22 22 22")" ;;
  WorkersPanel)
    check strip_bg "$(pick "240 241 242" "5 5 5")"
    check lead_chip "$(pick "23 24 27" "234 234 234")" ;;
  KeyHints) check enter_cap "$(pick "220 222 228" "50 50 50")" ;;
esac
echo "ok: $scene $theme pixels as expected"
