#!/bin/bash
# Opens the settings window on its Account page (the fake relay says no Telegram chat is
# linked and nothing is consented), scrolls to the consent prompt, clicks "Link Telegram and
# send approvals" and prints the consent python's json reads back from settings.json.
# Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/settings_common.sh"
. "$(dirname "$0")/screen_find.sh"
. "$(dirname "$0")/page_wheel.sh"
open_account_rows
# The prompt's button is the page's one green control, brought up into the window by three
# wheel notches.
xdotool mousemove $((ox0 - 200)) $((oy1 + 100))
wheel_down 3
button=none
for _ in $(seq 1 150); do
  button=$(green_fill $((Y + 40)))
  if [ "$button" != none ]; then
    read -r gx0 gy0 gx1 gy1 <<<"$button"
    [ "$gy1" -lt 700 ] && break
  fi
  button=none
  sleep 0.2
done
echo "button=$button"
import -window root "$OUT/telegram_before.png" 2>/dev/null
[ "$button" = none ] && { stop_drav; exit 1; }
click $(((gx0 + gx1) / 2)) $(((gy0 + gy1) / 2))
consent=none
for _ in $(seq 1 100); do
  sleep 0.2
  consent=$(python3 -c "import json,sys; c=json.load(open(sys.argv[1])).get('tg_link_consent'); print(json.dumps(c) if c else 'none')" "$conf/settings.json" 2>/dev/null)
  [ -n "$consent" ] && [ "$consent" != none ] && break
done
echo "consent=$consent"
echo "now=$(date +%s)"
import -window root "$OUT/telegram_after.png" 2>/dev/null
stop_drav
