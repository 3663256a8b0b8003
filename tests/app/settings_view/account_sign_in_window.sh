#!/bin/bash
# Signed out, the settings window's Account page holds the sign-in form: its browser button
# asks the fake relay for a code, the code shows large while the approval is pending (until the
# script has seen it), and the approval turns the page to the signed-in account (the relay is
# asked for the record).
# Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/settings_common.sh"
. "$(dirname "$0")/account_pages_common.sh"
. "$(dirname "$0")/../dialogs/dialog_window_common.sh"
open_account_page 0
rx1=$nav_right
# The form's primary button, "Continue with email", in the dark success green.
primary=none
for _ in $(seq 1 100); do
  primary=$(find_colour 180 250 114 $((Y + 40)) 800)
  [ "$primary" != none ] && break
  sleep 0.2
done
echo "primary=$primary"
[ "$primary" = none ] && { stop_drav; exit 1; }
eye_shot account_form
read -r px0 py0 px1 py1 <<<"$primary"
# Below the primary button, the browser button: its top edge is the first pixel down the
# column that is not the box's fill; the button is 30 high. Read from a copy of the screen now,
# not the one the page list was found on.
"$TOOLS/xpixels" raw "$OUT/screen.rgb"
by0=$(python3 - "$OUT/screen.rgb" $((px0 + 10)) $((py1 + 2)) <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
x, y = int(sys.argv[2]), int(sys.argv[3])
fill = bytes([17, 17, 17])
while (y + 1) * 1280 * 3 <= len(data) and data[(y * 1280 + x) * 3:(y * 1280 + x) * 3 + 3] == fill:
    y += 1
print(y)
PY
)
by1=$((by0 + 29))
echo "browser=$by0 $by1"
click_for_sign_in_code $((px0 + 60)) $(((by0 + by1) / 2))
echo "code_pixels=$code"
approve_sign_in
eye_shot account_code
# Approved: the page asks for the account record with the new session, and the form is gone.
asked=no
for _ in $(seq 1 300); do
  sleep 0.2
  grep '"method": "GET", "path": "/v1/me"' "$RELAY_LOG" 2>/dev/null | grep -q 'Bearer tok-page' && { asked=yes; break; }
done
echo "record_asked=$asked"
gone=no
for _ in $(seq 1 50); do
  sleep 0.2
  [ "$(find_colour 180 250 114 $((Y + 40)) 800)" = none ] && { gone=yes; break; }
done
echo "form_gone=$gone"
eye_shot account_signed_in
stop_drav
echo "done=yes"
