#!/usr/bin/env bash
# ui_shot_plan_editor.sh UI_SHOT PNG_PROBE OUT_DIR THEME
# Draws the plan editor scenes and checks the code frame, the checked box and the caret in the
# theme's colours.
set -euo pipefail
shot=$1 probe=$2 dir=$3 theme=$4
mkdir -p "$dir"
run() {
  xvfb-run -a -n $((200 + $$ % 700)) -s '-screen 0 1280x800x24' "$shot" --scene "$1" --theme "$theme" \
    --frames 6 --out "$dir/plan-editor-$2-$theme.png"
}
check() {  # png mark output want
  local m got
  m=$(grep "^mark $2 " <<<"$3") || { echo "no mark $2"; exit 1; }
  got=$("$probe" "$1" $(cut -d' ' -f3,4 <<<"$m"))
  [ "$got" = "$4" ] || { echo "$2: got $got, want $4"; exit 1; }
  echo "$2 ok ($got)"
}
out=$(run plan_editor.kinds kinds)
echo "$out"
if [ "$theme" = light ]; then frame="228 229 232 255" accent="10 111 154 255"; else frame="42 42 42 255" accent="31 167 216 255"; fi
check "$dir/plan-editor-kinds-$theme.png" code_frame "$out" "$frame"
check "$dir/plan-editor-kinds-$theme.png" todo_box "$out" "$accent"
out=$(run plan_editor.marks marks)
echo "$out"
out=$(run plan_editor.focus focus)
echo "$out"
check "$dir/plan-editor-focus-$theme.png" caret "$out" "$accent"
