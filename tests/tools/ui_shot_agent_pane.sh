#!/usr/bin/env bash
# ui_shot_agent_pane.sh UI_SHOT PNG_PROBE OUT_DIR
# Draws the agent pane scenes and checks the body and header fills of both themes.
set -euo pipefail
shot=$1 probe=$2 dir=$3
mkdir -p "$dir"
fail=0
. "$(dirname "$0")/ui_shot_check.sh"
check agent_pane.transcript dark body "5 5 5 255"
check agent_pane.transcript light body "245 245 246 255"
check agent_pane.transcript light header "240 241 242 255"
check agent_pane.signin_gate dark body "5 5 5 255"
check agent_pane.menu_blocked light header "240 241 242 255"
exit $fail
