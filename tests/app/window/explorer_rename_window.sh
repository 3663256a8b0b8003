#!/bin/bash
# The explorer's rename in the real window. notes.txt is opened in the review editor; the
# explorer's Rename field gets "renamed" typed into its selection and Return; then a word is
# typed into the editor and saved with Ctrl+S. Prints the work folder's names after the rename
# (renamed=) and after the save (after_save=), and the file that holds the word (saved_in=).
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
. "$(dirname "$0")/steady_input.sh"
mkdir -p "$HOME/work"
printf 'hello\n' > "$HOME/work/notes.txt"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
eval "$(xdotool getwindowgeometry --shell "$win")"
# eye_shot NAME: a shot only for a look by eye, taken when SHOT_DIR names a folder for it.
eye_shot() { [ -z "${SHOT_DIR:-}" ] || import -window root "$SHOT_DIR/$1.png" 2>/dev/null; }
names() { (cd "$HOME/work" && ls | tr '\n' ' ' | sed 's/ $//'); }
# The tools panel sits right of the tab sidebar, 250 to 540 across; the explorer's root row is
# 24 high at 67 below the window's top (title bar 35, icon strip 32), filled (42, 42, 42); its
# one file's row follows under it. The review editor takes the pane area, its header ended by a
# 2-point rule of (17, 17, 17).
explorer_shown() {
  local n
  read -r n _ <<<"$(xpixels count "250x16+$((X + 265))+$((Y + 71))" 42 42 42)"
  [ "${n:-0}" -gt 1500 ]
}
editor_shown() {
  local n
  read -r n _ <<<"$(xpixels count "400x2+$((X + 580))+$((Y + 68))" 17 17 17)"
  [ "${n:-0}" -gt 700 ]
}
menu_shown() {
  local n
  read -r n _ <<<"$(xpixels count "150x200+$((X + 360))+$((Y + 120))" 34 34 34 40 40 40)"
  [ "${n:-0}" -gt 3000 ]
}
row_y=$((Y + 103))
# The prompt has the keys at start; "/explorer" opens the panel on the Explorer tab.
xdotool type --delay 40 '/explorer'
xdotool key Return
await 60 explorer_shown || echo "explorer=no"
eye_shot rename_explorer
# A double click on the file's row, once the row shows the pointer over it, opens the editor.
hover_and_press $((X + 340)) $((row_y + 12)) "60x16+$((X + 480))+$((row_y + 4))" double
await 60 editor_shown || echo "editor=no"
eye_shot rename_editor
# The row's menu where the pointer already is, then its Rename entry (the fourth, 27 high
# after 5 of space).
xdotool click 3
await 30 menu_shown || echo "menu=no"
menu_y=$(xdotool getmouselocation --shell | sed -n 's/^Y=//p')
hover_and_press $((X + 380)) $((menu_y + 5 + 3 * 27 + 13)) "100x20+$((X + 420))+$((menu_y + 5 + 3 * 27 + 4))" || true
# Typed straight away: the keys after the click belong to the field, however late it draws.
xdotool type --delay 40 'renamed'
xdotool key Return
await 30 '[ ! -e "$HOME/work/notes.txt" ]' || echo "rename_done=no"
echo "renamed=$(names)"
eye_shot rename_after
# A click at the end of the editor's first line, a word, Ctrl+S.
click_control $((X + 900)) $((Y + 83)) 5
xdotool type --delay 40 ' world'
xdotool key ctrl+s
await 30 'grep -qs world "$HOME/work/"*' || echo "saved=no"
echo "after_save=$(names)"
echo "saved_in=$(cd "$HOME/work" && grep -ls world -- * | tr '\n' ' ' | sed 's/ $//')"
eye_shot rename_saved
close_by_button || kill -9 $PID
kill $WM 2>/dev/null
