#!/bin/bash
# Placeholders in the real window: a Drive workflow whose command holds "{word}" lands in the
# terminal's prompt with that placeholder selected, so the typed word replaces it; a Drive prompt
# whose body holds "{{name}}" opens the inputs form, whose value the inserted text carries.
# Prints picked=<file text> and made=yes|no; shots go to OUT.
set -u
DRAV=$1
OUT=$2
data="${XDG_DATA_HOME:+$XDG_DATA_HOME/drav}"
data="${data:-${APPDATA:+$APPDATA/drav}}"
data="${data:-$HOME/.local/share/drav}"
mkdir -p "$data/drive/Personal/ops"
printf '%s' '{"name": "Zebra pick", "description": "", "command": "echo {word} > picked.txt"}' \
  > "$data/drive/Personal/ops/zebra.workflow.json"
printf '%s' '{"title": "Gnu make", "description": "", "body": "touch {{name}}_made"}' \
  > "$data/drive/Personal/ops/gnu.prompt.json"
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
eval "$(xdotool getwindowgeometry --shell "$win")"
# pick WORD: the palette's first row for WORD, tried again while the palette misses keys.
pick() {
  xdotool key --window "$win" ctrl+shift+p
  sleep 0.8
  xdotool type --delay 40 "$1"
  sleep 0.8
  xdotool key Return
  sleep 1
}
pick zebra
import -window root "$OUT/placeholder_selected.png" 2>/dev/null
xdotool type --delay 40 'kiwi'
sleep 0.3
xdotool key Return
picked=none
end=$((SECONDS + 60))
while [ "$SECONDS" -lt "$end" ]; do
  [ -s "$HOME/work/picked.txt" ] && { picked=$(cat "$HOME/work/picked.txt"); break; }
  sleep 0.2
done
echo "picked=$picked"
pick gnu
import -window root "$OUT/inputs_form.png" 2>/dev/null
# The form hangs centred 460 wide, 18% down the window; its one field is under the heading and
# the input's name, its button under the field.
left=$((X + (WIDTH - 460) / 2))
top=$((Y + HEIGHT * 18 / 100))
[ $((HEIGHT * 18 / 100)) -lt 40 ] && top=$((Y + 40))
click $((left + 200)) $((top + 95))
sleep 0.5
xdotool type --delay 40 'wolf'
sleep 0.5
import -window root "$OUT/inputs_filled.png" 2>/dev/null
click $((left + 45)) $((top + 211))
sleep 1
import -window root "$OUT/inserted.png" 2>/dev/null
xdotool key Return
made=no
end=$((SECONDS + 60))
while [ "$SECONDS" -lt "$end" ]; do
  [ -e "$HOME/work/wolf_made" ] && { made=yes; break; }
  sleep 0.2
done
echo "made=$made"
close_by_button || kill -9 $PID
kill $WM 2>/dev/null
