#!/bin/bash
# A key file that cannot be read, in the real window under the X server xvfb-run started.
# KEY_CASE says what is at keys.json:
#   cut     a key file cut off in the middle, there before drav starts
#   folder  a folder (holding a file of the user's), put there while the window runs
# Opens the AI page and reads its "Provider API keys" section with tesseract once every row's
# status has loaded ("section_text="), closes the settings window, opens the title bar's inbox
# and reads the notification centre ("panel_text="); then lists what was kept aside
# ("kept=" the names beside keys.json, "kept_folder_file=" what the folder's file holds).
set -u
DRAV=$1
OUT=$2
conf="${APPDATA:+$APPDATA/drav/config}"
conf="${conf:-$HOME/.drav}"
mkdir -p "$conf"
rm -rf "$conf"/keys.json*  # an earlier case's
[ "${KEY_CASE:?}" = cut ] && printf '{"openai": "sk-proj-abc' >"$conf/keys.json"
. "$(dirname "$0")/settings_common.sh"
if [ "$KEY_CASE" = folder ]; then
  mkdir "$conf/keys.json" && printf 'mine' >"$conf/keys.json/notes.txt"
fi
open_settings_window
read_provider_keys
xdotool key --window "$win" Escape
wait_until '[ "$(find_colour_at 2 38 251 $X $((Y + 40)))" = none ]' 30 || echo "closed=no"
# The inbox is the title bar's square 197 left of the window's right edge; its panel hangs under
# the title bar, 420 wide, 503 left of the window's right edge. Read until the row shows and its
# pixels hold still for three reads (the panel fades in).
area="420x150+$((X + WIDTH - 503))+$((Y + 35))"
click_control $((X + WIDTH - 197)) $((Y + 17))
panel="" seen="" row=no still=0
for _ in $(seq 1 200); do
  sleep 0.2
  xpixels rgb "$area" >"$OUT/notifications.rgb"
  now=$(md5sum <"$OUT/notifications.rgb")
  if [ "$now" = "$seen" ]; then
    still=$((still + 1))
    [ $row = yes ] && [ $still -ge 3 ] && break
    continue
  fi
  seen=$now still=0
  convert -size 420x150 -depth 8 "rgb:$OUT/notifications.rgb" -resize 300% "$OUT/notifications_row.png" 2>/dev/null
  panel=$(ocr "$OUT/notifications_row.png" - 2>/dev/null | tr '\n' ' ' | tr -s ' ')
  grep -qE 'just now|ago' <<<"$panel" && row=yes || row=no
done
echo "panel_text=$panel"
echo "kept=$(cd "$conf" && ls -d keys.json* 2>/dev/null | tr '\n' ' ')"
echo "kept_folder_file=$(cat "$conf"/keys.json.unreadable-*/notes.txt 2>/dev/null)"
echo "kept_file=$(cat "$conf"/keys.json.unreadable-* 2>/dev/null)"
echo "conf=$conf"
import -window root "$OUT/key_file_unreadable.png" 2>/dev/null
stop_drav
