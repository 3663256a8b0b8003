#!/bin/bash
# Opens the settings window with Ctrl+comma on its Account page, waits for the highlighted plan
# badge of the fake relay's record, clicks "Log out" and waits for the session file
# ($TOKEN_FILE) to go.
# Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/settings_common.sh"
# The selected page row (Account) is the window's one blue; the highlighted badge right of it.
open_settings_window
badge=none
for _ in $(seq 1 50); do
  badge=$(find_colour_at 7 12 44 $((rx1 + 20)) $((Y + 40)))
  [ "$badge" != none ] && break
  sleep 0.2
done
echo "plan_badge=$badge"
import -window root "$OUT/account_page.png" 2>/dev/null
[ "$badge" = none ] && { stop_drav; exit 1; }
read -r bx0 by0 bx1 by1 <<<"$badge"
# "Log out" ends the identity row: the button's border, level with the e-mail and badges.
out=$(find_colour_at 49 49 49 $((bx1 + 120)) $((by0 - 40)) $((by1 + 10)))
echo "log_out=$out"
read -r ox0 oy0 ox1 oy1 <<<"$out"
[ -f "$TOKEN_FILE" ] && echo "token_before=yes" || echo "token_before=no"
click $(((ox0 + ox1) / 2)) $(((oy0 + oy1) / 2 + 6))
gone=no
for _ in $(seq 1 50); do
  sleep 0.2
  [ -f "$TOKEN_FILE" ] || { gone=yes; break; }
done
echo "token_gone=$gone"
stop_drav
