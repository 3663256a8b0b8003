#!/bin/bash
# A tab config made and saved in the real window: the title bar's "+" → "New Tab Config" opens
# the new file in the editor, its whole text is typed anew (another name and a command) and
# saved with Ctrl+S; the "+" menu then lists the new name and its row opens a tab that runs the
# new command. The configs folder starts empty. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
conf="${APPDATA:+$APPDATA/drav/config}"
conf="${conf:-$HOME/.drav}"
mkdir -p "$conf/tab_configs"
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$win")"
. "$(dirname "$0")/../../support/screen_box.sh"
eye_shot() { [ -z "${SHOT_DIR:-}" ] || import -window root "$SHOT_DIR/$1.png" 2>/dev/null; }
# menu_words NAME: the open menu's words as tesseract reads them, on one line (light text on
# the dark menu: negated, enlarged and its levels stretched first).
menu_words() {
  local box="$((mx1 - mx0 + 1))x$((my1 - my0 + 1))+$((X + mx0))+$((Y + my0))"
  import -window root -crop "$box" +repage "$OUT/$1.png" 2>/dev/null
  convert "$OUT/$1.png" -colorspace Gray -negate -resize 400% -level 0%,70% "$OUT/$1-big.png" 2>/dev/null
  ocr "$OUT/$1-big.png" - 2>/dev/null | tr '\n' ' ' | tr -s ' '
}
# open_plus_menu: the "+" two buttons left of the account disc; sets menu and mx0 my0 mx1 my1.
open_plus_menu() {
  open_menu_at $(((dx0 + dx1) / 2 - 56)) $(((dy0 + dy1) / 2))
  echo "menu=$menu"
  [ "$menu" = none ] && { stop_drav; exit 1; }
  # The rows come in the frame after the fill: read once the menu holds still.
  wait_settled "$((mx1 - mx0 + 1))x$((my1 - my0 + 1))+$((X + mx0))+$((Y + my0))" >/dev/null
}
# The row under Agent and Terminal (26 each, 6 inside the frame) and the 9-point divider: "New
# Tab Config" while the folder holds no config, else the first config.
third_row() { click $((X + mx0 + 100)) $((Y + my0 + 6 + 26 + 26 + 9 + 13)); }
find_disc
open_plus_menu
echo "first_menu=$(menu_words first-menu)"
third_row
# The new file is made and opens in the review panel's editor on the window's right half.
file="$conf/tab_configs/my_tab_config.toml"
wait_until '[ -f "$file" ]'
echo "created=$([ -f "$file" ] && echo yes || echo no)"
wait_settled "$((WIDTH / 2))x$((HEIGHT - 40))+$((X + WIDTH / 2))+$((Y + 40))" || echo "editor=no"
eye_shot saved-editor
# Into the editor's field, its whole text replaced. Every line ends on a quote or a bracket, so
# no word completion is offered to take the Return.
click $((X + WIDTH * 3 / 4)) $((Y + HEIGHT / 2))
sleep 0.3
xdotool key --window "$win" ctrl+a
for line in 'name = "Saved garden layout"' '[[panes]]' 'id = "main"' 'type = "terminal"' 'directory = "~"' \
  'commands = ["touch launched-new"]'; do
  xdotool type --window "$win" --delay 30 "$line"
  xdotool key --window "$win" Return
done
sleep 0.3
xdotool key --window "$win" ctrl+s
wait_until 'grep -q "Saved garden layout" "$file"' || echo "saved=no"
eye_shot saved-written
open_plus_menu
echo "saved_menu=$(menu_words saved-menu)"
third_row
eye_shot saved-launched
launched=no
wait_until '[ -e "$HOME/launched-new" ]' && launched=yes
echo "launched=$launched"
close_by_button || kill -9 $PID
kill $WM 2>/dev/null
