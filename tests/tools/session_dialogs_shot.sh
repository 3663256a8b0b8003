#!/usr/bin/env bash
# session_dialogs_shot.sh SHOT PNG_PROBE OUT_DIR SCENE THEME
# Takes the scene's shot in the theme and checks a few pixels.
set -euo pipefail
prefix=session
source "$(dirname "$0")/scene_shot.sh" "$@"
case $scene in
  NewSessionMenu) check menu_fill "$(pick "255 255 255" "34 34 34")" ;;
  ExportOptions|ExportDone|HandoffForm|HandoffRunning|HandoffFailed) check window_fill "$(pick "255 255 255" "29 29 29")" ;;
  Notifications) check panel_fill "$(pick "255 255 255" "34 34 34")" ;;
  ToastAlert) check toast_fill "$(pick "255 255 255" "17 17 17")" ;;
esac
echo "ok: $scene $theme pixels as expected"
