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
read_provider_keys
# The warning's red (224,108,117 on the dark page): pixels well redder than they are green or
# blue, which no other text of the page has.
red=$("$TOOLS/xpixels" dump "$page" 120 | awk '$3 > 120 && $3 > $4 + 50 && $3 > $5 + 40 { n++ } END { print n + 0 }')
echo "red=$red"
import -window root "$OUT/provider_keys.png" 2>/dev/null
[ -n "${KEEP_SHOTS:-}" ] && cp "$OUT"/*.png "$KEEP_SHOTS/"
stop_drav
