#!/bin/bash
# Opens the settings window with Ctrl+comma, clicks "Billing and Usage" in the page list, waits
# for the green "One-time purchase" button of the fake relay's record and clicks it; the
# purchase opens the relay's payment page through the fake xdg-open, which writes $OPENED.
# Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/settings_common.sh"
open_settings_window
# Account, Profile, Security, then Billing and Usage: rows 31 points apart.
click $((rx0 + 40)) $((ry0 - 1 + 93 + 15))
# The page's first frame shows the balance; the purchase row is further down: the wheel
# over the page scrolls to it.
sleep 1
button=none
for _ in $(seq 1 60); do
  xdotool mousemove $((rx1 + 300)) $((ry0 + 200))
  xdotool click 5 click 5 click 5
  sleep 0.3
  button=$(find_colour_at 180 250 114 $((rx1 + 20)) $((Y + 40)))
  [ "$button" != none ] && break
done
echo "buy_button=$button"
import -window root "$OUT/billing_page.png" 2>/dev/null
[ -n "${SHOT_DIR:-}" ] && cp "$OUT/billing_page.png" "$SHOT_DIR/"
[ "$button" = none ] && { stop_drav; exit 1; }
read -r bx0 by0 bx1 by1 <<<"$button"
click $(((bx0 + bx1) / 2)) $(((by0 + by1) / 2))
got=no
for _ in $(seq 1 150); do
  sleep 0.2
  [ -f "$OPENED" ] && { got=yes; break; }
done
echo "browser_opened=$got"
stop_drav
