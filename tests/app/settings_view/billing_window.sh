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
. "$(dirname "$0")/page_wheel.sh"
# Account, Profile, Security, then Billing and Usage: rows 31 points apart.
click $((rx0 + 40)) $((ry0 - 1 + 93 + 15))
# The blue selection moves down to the row once the page is shown.
moved=no
for _ in $(seq 1 150); do
  sleep 0.2
  read -r _ sy0 _ _ <<<"$(find_colour_at 2 38 251 $X $((Y + 40)))"
  [ "${sy0:-0}" -ge $((ry0 + 80)) ] && { moved=yes; break; }
done
echo "billing_page=$moved"
[ $moved = no ] && { stop_drav; exit 1; }
# The page's first frame shows the balance; the purchase row is three wheel notches further
# down, which bring its green button up into the window.
xdotool mousemove $((rx1 + 300)) $((ry0 + 200))
wheel_down 3
button=$(find_settled 180 250 114 $((rx1 + 20)) $((Y + 40)))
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
