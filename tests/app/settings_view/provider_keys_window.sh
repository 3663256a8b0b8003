#!/bin/bash
# The AI page's "Provider API keys" in the real window under the X server xvfb-run started, on
# whatever credential store the test gave it. With LOCKED_KEY set (inside a keyring session)
# that provider's key is stored in the keyring first and the keyring locked, so reading it is
# refused. Prints the count of pixels in the warning's red and the section's words, read with
# tesseract, once every row's status has loaded.
set -u
DRAV=$1
OUT=$2
if [ -n "${LOCKED_KEY:-}" ]; then
  printf 'sk-locked-5678' | secret-tool store --label="$LOCKED_KEY.drav-byok" xdg:schema drav-byok name "$LOCKED_KEY" ||
    { echo "stored=no"; exit 1; }
  dbus-send --session --dest=org.freedesktop.secrets --type=method_call --print-reply /org/freedesktop/secrets \
    org.freedesktop.Secret.Service.Lock array:objpath:/org/freedesktop/secrets/collection/login >/dev/null ||
    { echo "locked=no"; exit 1; }
fi
. "$(dirname "$0")/settings_common.sh"
open_settings_window
# AI: one row of 31 below Appearance, which sits 154 below Account's top.
click $((rx0 + 40)) $((ry0 - 1 + 154 + 31 + 15))
# The page's end, then six notches back: the section's paragraphs and its first five rows.
# The rows and the key file's line come with the statuses and lengthen the page, so each
# reading starts from the end as it then is. The notches back wait for the page to stand at
# its end: wheel notches that reach the toolkit in one frame are summed, not clamped between.
xdotool mousemove $((rx1 + 300)) $((ry0 + 250))
page="$((X + WIDTH - rx1 - 30))x$((HEIGHT - 50))+$((rx1 + 20))+$((Y + 40))"
to_section() {
  xdotool click --repeat 40 --delay 15 5
  wait_settled "$page" 2 >/dev/null
  xdotool click --repeat 6 --delay 15 4
}
# Read until the rows are loaded ("Not set" under a provider) and two readings agree.
text="" last="" end=$((SECONDS + 60))
while [ "$SECONDS" -lt "$end" ]; do
  to_section
  # Dark ink on white, larger: tesseract reads the muted and the red text alike then.
  import -window root -crop "$page" +repage -colorspace Gray -negate -resize 300% "$OUT/section.png" 2>/dev/null
  text=$(ocr "$OUT/section.png" - 2>/dev/null | tr '\n' ' ' | tr -s ' ')
  grep -q 'Not set' <<<"$text" && [ "$text" = "$last" ] && break
  last=$text
  sleep 0.3
done
echo "section_text=$text"
# The warning's red (224,108,117 on the dark page): pixels well redder than they are green or
# blue, which no other text of the page has.
red=$("$TOOLS/xpixels" dump "$page" 120 | awk '$3 > 120 && $3 > $4 + 50 && $3 > $5 + 40 { n++ } END { print n + 0 }')
echo "red=$red"
import -window root "$OUT/provider_keys.png" 2>/dev/null
[ -n "${KEEP_SHOTS:-}" ] && cp "$OUT"/*.png "$KEEP_SHOTS/"
stop_drav
