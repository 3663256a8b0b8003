#!/bin/bash
# Opens the settings window with Ctrl+comma, clicks the Profile row of the page list, types a
# new first name over the record's and clicks "Save Changes"; the test reads the fake relay's
# log afterwards. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/settings_common.sh"
. "$(dirname "$0")/account_pages_common.sh"
open_account_page 1
rx1=$nav_right
# The first band of the value-box fill #121212 holds the first- and last-name boxes.
wait_value_boxes 3
echo "boxes=$(echo "$boxes" | grep -c .)"
# Typing before the record came back would be overwritten when it fills the boxes: wait for the
# relay to have answered the read, then a few frames for the page to take it.
for _ in $(seq 1 150); do
  grep -q '"method": "GET", "path": "/v1/me"' "$RELAY_LOG" 2>/dev/null && break
  sleep 0.2
done
sleep 1
read -r by0 by1 bx0 bx1 <<<"$(echo "$boxes" | head -1)"
click $((bx0 + 40)) $(((by0 + by1) / 2))
sleep 0.3
xdotool key ctrl+a
xdotool type --delay 30 "Grace"
sleep 0.3
# The save bar is below the cards: four wheel notches down, the button shows in the kit's green.
button=$(scroll_to_band 4 180 250 114)
echo "button=${button:-none}"
import -window root "$OUT/profile_page.png" 2>/dev/null
if [ -n "$button" ]; then
  read -r gy0 gy1 gx0 gx1 <<<"$button"
  click $(((gx0 + gx1) / 2)) $(((gy0 + gy1) / 2))
fi
sent=no
for _ in $(seq 1 150); do
  sleep 0.2
  grep -q '"event": "body", "method": "PATCH", "path": "/v1/me"' "$RELAY_LOG" 2>/dev/null && { sent=yes; break; }
done
echo "saved=$sent"
# "Choose Photo…" is the one solid button outline (#313131) left on the page; DRAV_TEST_AVATAR
# stands in for the dialog.
edges=$(bands 49 49 49 $((rx1 + 20)))
echo "photo_button=$(echo "$edges" | grep -c .)"
read -r py0 py1 px0 px1 <<<"$(echo "$edges" | head -1)"
if [ -n "${py0:-}" ]; then
  click $((px0 + 30)) $((py0 + 12))
fi
echo "photo_stored=$(file_came "$AVATAR_FILE" 150)"
# Kept for the test to read, as the removal below deletes it.
cp "$AVATAR_FILE" "$OUT/stored_avatar.png" 2>/dev/null
# With a photo stored, "Remove" follows "Change Photo…" 6 to the right of its outline.
sleep 1.5
capture
cp "$OUT/screen.png" "$OUT/profile_photo.png" 2>/dev/null
if [ -n "${px1:-}" ]; then
  click $((px1 + 6 + 20)) $((py0 + 12))
fi
gone=no
for _ in $(seq 1 150); do
  sleep 0.2
  [ -e "$AVATAR_FILE" ] || { gone=yes; break; }
done
echo "photo_removed=$gone"
capture
cp "$OUT/screen.png" "$OUT/profile_removed.png" 2>/dev/null
echo "photo_box=${px0:-} ${py0:-} ${px1:-} ${py1:-}"
end_with_shots profile_page profile_saved
