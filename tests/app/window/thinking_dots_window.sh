#!/bin/bash
# The thinking dots under a turn whose conversation cannot be saved: in a mount namespace of its
# own (a user namespace's too when not run as root), the accounts folder of Drav's data, where
# conversations are saved, is made read-only; a prompt goes to the fake relay, which answers.
#   RELAY_LOG=... thinking_dots_window.sh DRAV OUT
# Prints "ro=yes" when the folder refuses a file, "window=yes" (start_drav), then, once the turn's
# channel has closed, "dots=" (the dots' pixels: of the accent's blue, in the column where the
# answer starts, over the transcript) and "save_failures=" (the support log's failed saves).
set -u
. "$(dirname "$0")/../../support/mount_namespace.sh"
own_mount_namespace "$@"
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
data="${XDG_DATA_HOME:+$XDG_DATA_HOME/drav}"
data="${data:-$HOME/.local/share/drav}"
mkdir -p "$data/accounts"
mount --bind "$data/accounts" "$data/accounts" && mount -o remount,bind,ro "$data/accounts" || { echo "mount=no"; exit 1; }
touch "$data/accounts/probe" 2>/dev/null && echo "ro=no" || echo "ro=yes"
start_drav "$DRAV" "$OUT" '{}'
eval "$(xdotool getwindowgeometry --shell "$win")"
# The agent pane starts 250 points in (the tab list); the dots sit 52 to 82 points into it,
# where the answer's text starts. Dark theme: the accent's blue (129 147 255), faded over the
# dark fill as the dots pulse; nothing else in that column is of a blue hue.
COLUMN="44x$((HEIGHT - 200))+$((X + 250 + 44))+$((Y + 60))"
dots() {
  "$TOOLS/xpixels" dump "$COLUMN" 35 | awk '$5 > $3 + 20 && $5 > $4 + 15 { n++ } END { print n + 0 }'
}
send_turn 'say hello'
await 10 '[ "$(dots)" -eq 0 ]'
echo "dots=$(dots)"
echo "save_failures=$(grep -c '"event":"conversation_save_failed"' "$data/support.log" 2>/dev/null)"
import -window root "$OUT/thinking-dots.png" 2>/dev/null
stop_drav
umount "$data/accounts"
echo "done=yes"
