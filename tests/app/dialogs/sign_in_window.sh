#!/bin/bash
# Signs in through the browser in the real window: the account menu's "Sign in" row opens the
# sign-in card, its browser button asks the fake relay for a code, the code shows large in the
# accent colour while the relay keeps the approval pending until the script has seen it, and the
# approval closes the card.
# Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$win")"
. "$(dirname "$0")/dialog_window_common.sh"
echo "card_before=$(find_colour 22 22 22 $((Y + 40)) 800)"
open_account_menu
[ "$menu" = none ] && { stop_drav; exit 1; }
read -r mx0 my0 mx1 my1 <<<"$menu"
# Signed out, "Sign in / Create account" is the first row: 26 high, below the 6-point margin
# and 4 points of space.
# The row is pressed once it shows the pointer over it (its fill turns the accent blue); the
# card's primary button, "Continue with email", is its one field of the dark success green.
primary=none
if hover_and_press $(((mx0 + mx1) / 2)) $((my0 + 23)) "8x8+$((mx0 + 4))+$((my0 + 19))"; then
  for _ in $(seq 1 300); do
    sleep 0.2
    primary=$(find_colour 180 250 114 $((Y + 40)) 800)
    [ "$primary" != none ] && break
  done
fi
echo "primary=$primary"
[ "$primary" = none ] && { stop_drav; exit 1; }
eye_shot sign_in_form
read -r px0 py0 px1 py1 <<<"$primary"
# Below it, the browser button: the first field that is not the card's fill.
browser=$(column_span $((px0 + 10)) $((py1 + 2)) 22 22 22)
echo "browser=$browser"
read -r by0 by1 <<<"$browser"
# The code in the dark accent, while the relay keeps the approval pending; then the approval.
click_for_sign_in_code $((px0 + 60)) $(((by0 + by1) / 2))
echo "code_pixels=$code"
approve_sign_in
eye_shot sign_in_code
# Signed in: the card's fill goes.
gone=no
for _ in $(seq 1 150); do
  sleep 0.2
  [ "$(find_colour 22 22 22 $((Y + 40)) 800)" = none ] && { gone=yes; break; }
done
echo "card_gone=$gone"
eye_shot sign_in_done
stop_drav
echo "done=yes"
