#!/bin/bash
# Flips "Dim inactive panes" in the settings window of the real window, once per case of CASES
# (space-separated), each flip a write of settings.json: a mode given to the file beforehand
# (mode600, mode640, mode444), a read-only settings folder (ro_folder), its lock file a link
# (lock_link) or a folder (lock_folder), a full disk (full_disk: the folder is a small file
# system of the script's own) or the lock held by a stopped process (stopped_holder). Drav runs
# without the administrator's override of mode bits (every capability dropped), so the folder's
# bits bind it. Prints per case CASE_mode= (the file's mode after), CASE_dim= (the setting in
# the file) and CASE_notice= (the window's notice, read with tesseract), CASE_took= (seconds
# from the flip to the notice) and, after a refused write, CASE_then_saved= (whether the next
# flip, with the cause put away, was written: a notice is told once until a write lands).
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/mount_namespace.sh"
own_mount_namespace "$@"
conf="${APPDATA:+$APPDATA/drav/config}"
conf="${conf:-$HOME/.drav}"
mkdir -p "$conf"
case " $CASES " in
  *" full_disk "*) mount -t tmpfs -o size=256k tmpfs "$conf" || { echo "mounted=no"; exit 1; } ;;
esac
export DRAV_LAUNCH="setpriv --bounding-set=-all --inh-caps=-all --ambient-caps=-all"
. "$(dirname "$0")/settings_common.sh"
open_settings_window
# Appearance is the first row of the second group, 154 below the page list's top.
click $((rx0 + 40)) $((ry0 - 1 + 154 + 15))
for _ in $(seq 1 30); do
  sleep 0.2
  [ "$(find_colour_at 2 38 251 $X $((Y + 40)))" != "$row" ] && break
done
# "Dim inactive panes" sits near the page's end and is then the lowest switch that is off.
xdotool mousemove $((rx1 + 300)) $((ry0 + 250))
xdotool click --repeat 15 --delay 15 5
switch=$(find_settled 56 56 56 $((rx1 + 20)) $((Y + 40)))
echo "switch=$switch"
read -r sx0 sy0 sx1 sy1 <<<"$switch"
# The notice: a card (17 17 17) centred 48 below the window's top, over the page right of the
# window's middle (5 5 5) as much as over the page list; its top rows right of the middle give
# its width. Read negated and enlarged, two lines' height.
notice_words() {
  local box x0 y0 x1 y1 cx left
  box=$(find_colour_at 17 17 17 $((X + WIDTH / 2)) $((Y + 44)) $((Y + 54)))
  [ "$box" = none ] && return
  read -r x0 y0 x1 y1 <<<"$box"
  cx=$((X + WIDTH / 2))
  left=$((2 * cx - x1))
  import -window root -crop "$((x1 - left - 4))x56+$((left + 2))+$((y0 + 1))" +repage "$OUT/notice.png" 2>/dev/null
  convert "$OUT/notice.png" -colorspace Gray -negate -resize 300% "$OUT/notice-big.png" 2>/dev/null
  ocr "$OUT/notice-big.png" - 2>/dev/null | tr '\n' ' ' | tr -s ' '
}
# The reader may drop or add a space: looked for without them.
says() { tr -d ' ' <<<"$1" | grep -q "$2"; }
dim_now() {
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get("dim_inactive_panes"))' "$conf/settings.json" 2>/dev/null
}
for case_name in $CASES; do
  holder=""
  case $case_name in
    mode600) chmod 600 "$conf/settings.json" ;;
    mode640) chmod 640 "$conf/settings.json" ;;
    mode444) chmod 444 "$conf/settings.json" ;;
    ro_folder) chmod 555 "$conf" ;;
    lock_link) rm -rf "$conf/settings.json.lock"; ln -s "$HOME/elsewhere" "$conf/settings.json.lock" ;;
    lock_folder) rm -rf "$conf/settings.json.lock"; mkdir "$conf/settings.json.lock" ;;
    full_disk) dd if=/dev/zero of="$conf/fill" bs=4k 2>/dev/null ;;
    stopped_holder)
      # One process that takes the lock, then stops holding it.
      (exec 9>"$conf/settings.json.lock"; flock -x 9; exec sleep 600) &
      holder=$!
      wait_until 'flock -n "$conf/settings.json.lock" true; [ $? -ne 0 ]' 100
      kill -STOP $holder
      ;;
  esac
  before=$(dim_now)
  sum_before=$(md5sum <"$conf/settings.json")
  start=$SECONDS
  click $(((sx0 + sx1) / 2)) $((sy1 - 9))
  words=""
  waited=no
  for _ in $(seq 1 100); do
    if [ "$(md5sum <"$conf/settings.json")" != "$sum_before" ]; then
      [ "$(dim_now)" != "$before" ] && break
    fi
    words=$(notice_words)
    says "$words" "Waitingforsettings" && waited=yes
    says "$words" "savesettings" && break
    sleep 0.4
  done
  echo "${case_name}_took=$((SECONDS - start))"
  echo "${case_name}_mode=$(stat -c %a "$conf/settings.json")"
  echo "${case_name}_dim=$(dim_now)"
  echo "${case_name}_kept=$([ "$(md5sum <"$conf/settings.json")" = "$sum_before" ] && echo yes || echo no)"
  echo "${case_name}_notice=$words"
  echo "${case_name}_waited=$waited"
  import -window root "$OUT/${case_name}.png" 2>/dev/null
  # Put back for the next case; the notice fades before it.
  case $case_name in
    mode444) chmod 644 "$conf/settings.json" ;;
    ro_folder) chmod 755 "$conf" ;;
    lock_link | lock_folder) rm -rf "$conf/settings.json.lock" ;;
    full_disk) rm -f "$conf/fill" ;;
    stopped_holder) kill -KILL $holder 2>/dev/null ;;
  esac
  if says "$words" "savesettings"; then
    for _ in $(seq 1 40); do
      sleep 0.3
      says "$(notice_words)" "savesettings" || break
    done
    # The flip may bring back what the file holds: a write shows as a new file (a new inode).
    inode_before=$(stat -c %i "$conf/settings.json")
    click $(((sx0 + sx1) / 2)) $((sy1 - 9))
    wait_until '[ "$(stat -c %i "$conf/settings.json")" != "$inode_before" ]' 100 && saved=yes || saved=no
    echo "${case_name}_then_saved=$saved"
  fi
done
stop_drav
