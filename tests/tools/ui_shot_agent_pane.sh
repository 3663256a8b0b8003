#!/usr/bin/env bash
# ui_shot_agent_pane.sh UI_SHOT PNG_PROBE OUT_DIR
# Draws the agent pane scenes and checks the body and header fills of both themes.
set -euo pipefail
shot=$1 probe=$2 dir=$3
mkdir -p "$dir"
fail=0
check() {  # scene theme mark want
  local png="$dir/${1//./-}-$2.png" out m got
  out=$(xvfb-run -a -n $((200 + $$ % 700)) -s '-screen 0 1280x800x24' "$shot" --scene "$1" --theme "$2" --out "$png")
  m=$(grep "^mark $3 " <<<"$out") || { echo "$1 $2: no mark $3"; fail=1; return; }
  got=$("$probe" "$png" $(cut -d' ' -f3,4 <<<"$m"))
  if [ "$got" = "$4" ]; then echo "$1 $2 $3: $got"; else echo "$1 $2 $3: got $got, want $4"; fail=1; fi
}
check agent_pane.transcript dark body "5 5 5 255"
check agent_pane.transcript light body "245 245 246 255"
check agent_pane.transcript light header "240 241 242 255"
check agent_pane.signin_gate dark body "5 5 5 255"
check agent_pane.menu_blocked light header "240 241 242 255"
exit $fail
