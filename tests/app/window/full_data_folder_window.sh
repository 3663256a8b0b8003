#!/bin/bash
# Drav's data and configuration folders on a full disk: in a mount namespace of its own (a user
# namespace's too when not run as root), an 8 MB tmpfs holds both (the signed-in data copied in),
# and the first start fills it to its last block as drav starts.
#   RELAY_LOG=... full_data_folder_window.sh DRAV OUT
# Prints "window=yes" (start_drav) and "free_blocks=" (the tmpfs's free blocks once filled),
# then, on the full disk:
#   "turn_closed=no" when the turn the fake relay answers never ended, "empty_files=" (the empty
#   files the turn left in the accounts folder, where conversations are saved; lock files are
#   empty by design), "prompts_first=" (starter prompts seeded),
#   "marker_first=" (yes when the seeding marker is there);
#   "notice_zoom=" (the window notice after Ctrl+=, as read off the screen), "zoom_full=" (the
#   file's zoom then), "notice_again=" (the notice after a second Ctrl+=, none when nothing
#   showed), "notice_tabs=" (the notice after Ctrl+Shift+B);
# then the filler is removed: "zoom_freed=" (the file's zoom after a third Ctrl+=); and after a
# second start: "prompts_second=".
set -u
. "$(dirname "$0")/../../support/mount_namespace.sh"
own_mount_namespace "$@"
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
FULL=$HOME/full
mkdir -p "$FULL"
mount -t tmpfs -o size=8m tmpfs "$FULL" || { echo "mount=no"; exit 1; }
mkdir -p "$FULL/data" "$FULL/appdata"
cp -a "${XDG_DATA_HOME:?}/." "$FULL/data/"
cp -a "${APPDATA:?}/." "$FULL/appdata/"
export XDG_DATA_HOME=$FULL/data APPDATA=$FULL/appdata
data=$XDG_DATA_HOME/drav
conf=$APPDATA/drav/config
prompts=$data/drive/Personal/Starter\ prompts
# Fills the disk once start_drav has written the settings, then runs drav.
cat >"$HOME/fill-then-run" <<SCRIPT
#!/bin/bash
dd if=/dev/zero of="$FULL/fill" bs=4k 2>/dev/null
exec "\$@"
SCRIPT
chmod +x "$HOME/fill-then-run"
DRAV_LAUNCH=$HOME/fill-then-run start_drav "$DRAV" "$OUT" '{}'
echo "free_blocks=$(stat -f -c %a "$FULL")"
eval "$(xdotool getwindowgeometry --shell "$win")"

zoom() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get("zoom"))' "$conf/settings.json" 2>/dev/null; }
# The window notice hangs 48 points under the window's top, centred; the band it takes.
band="$((WIDTH * 6 / 10))x56+$((X + WIDTH * 2 / 10))+$((Y + 40))"
# notice_after KEYS NAME: presses KEYS, then reads the band (negated and enlarged for tesseract)
# until it shows a notice ("Couldn't") or two seconds have passed; prints what it read last. A
# notice shows for three seconds.
notice_after() {
  local text="" end
  xdotool key "$1"
  end=$((SECONDS + 2))
  while :; do
    sleep 0.2
    xpixels rgb "$band" >"$OUT/band.rgb"
    convert -size "$((WIDTH * 6 / 10))x56" -depth 8 "rgb:$OUT/band.rgb" -colorspace Gray -negate -resize 300% \
      "$OUT/band-$2.png" 2>/dev/null
    text=$(ocr "$OUT/band-$2.png" - --psm 6 2>/dev/null | tr '\n' ' ' | tr -s ' ')
    grep -q "Couldn't" <<<"$text" && break
    [ "$SECONDS" -ge "$end" ] && break
  done
  echo "$text"
}
# Waits out a notice on screen.
wait_quiet() { sleep 3.5; }

send_turn 'say hello'
sleep 1
echo "empty_files=$(find "$data/accounts" -type f -empty ! -name '*.lock' -printf '%P ' 2>/dev/null)"
echo "prompts_first=$(find "$prompts" -name '*.prompt.json' 2>/dev/null | wc -l)"
[ -e "$data/drive/.starter-prompts-1" ] && echo "marker_first=yes" || echo "marker_first=no"

echo "notice_zoom=$(notice_after ctrl+equal zoom)"
echo "zoom_full=$(zoom)"
wait_quiet
echo "notice_again=$(notice_after ctrl+equal again)"
wait_quiet
echo "notice_tabs=$(notice_after ctrl+shift+b tabs)"
wait_quiet

rm -f "$FULL/fill"
xdotool key ctrl+equal
await 20 '[ "$(zoom)" = 1.5 ]'
echo "zoom_freed=$(zoom)"
import -window root "$OUT/full-data-folder.png" 2>/dev/null
stop_drav

start_drav "$DRAV" "$OUT" '{}'
await 30 '[ "$(find "$prompts" -name "*.prompt.json" 2>/dev/null | wc -l)" -ge 10 ]'
echo "prompts_second=$(find "$prompts" -name '*.prompt.json' 2>/dev/null | wc -l)"
stop_drav
umount "$FULL"
echo "done=yes"
