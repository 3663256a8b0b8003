#!/bin/bash
# The Drive's workflow card in the real window, with the pane area split in two: a click on
# a workflow row opens the card. Compares the window before and after it opened and prints how
# many pixels changed in each pane (left=, right=), and right of the tools panel outside both
# (outside=: the dividers, the title bar).
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/drive_split.sh"
cat > "$(drive_personal)/Deploy site.workflow.json" <<'EOF'
{"name": "Deploy site", "description": "Build the site and copy it to the web server over SSH",
 "command": "rsync -av --delete ./public/ {host}:/var/www/{site}/"}
EOF
. "$(dirname "$0")/../../support/start_drav.sh"
. "$(dirname "$0")/steady_input.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
eval "$(xdotool getwindowgeometry --shell "$win")"
# eye_shot NAME: a shot only for a look by eye, taken when SHOT_DIR names a folder for it.
eye_shot() { [ -z "${SHOT_DIR:-}" ] || import -window root "$SHOT_DIR/$1.png" 2>/dev/null; }
split_with_drive
# The pointer rests in the panel's empty lower part, where nothing hovers.
rest_x=$((X + 400)) rest_y=$((Y + HEIGHT - 60))
xdotool mousemove $rest_x $rest_y
panes="$((X + WIDTH - d1 - 1))x$((HEIGHT - 36))+$((d1 + 1))+$((Y + 36))"
# The left pane's own pixels, to know when the row's hover card (which reaches over it) is gone.
left="$((d2 - d1 - 1))x$((HEIGHT - 36))+$((d1 + 1))+$((Y + 36))"
wait_settled "$panes" 2
left_before=$(area_hash "$left")
window_shot card_before
# The row fills under the pointer; the card's command box is (17, 17, 17).
card_shown() {
  local n
  read -r n _ <<<"$("$TOOLS/xpixels" count "$panes" 17 17 17)"
  [ "${n:-0}" -gt 2000 ]
}
hover_and_press $((X + 330)) "$gy" "60x10+$((X + 340))+$((gy - 5))" || true
await 30 card_shown || echo "card=no"
# Back to rest: the row's hover card goes, the workflow card stays. A card that reaches into
# the left pane keeps it from ever looking as before; the wait then ends at its limit.
xdotool mousemove $rest_x $rest_y
await 30 '[ "$(area_hash "$left")" = "$left_before" ]' || echo "left_as_before=no"
wait_settled "$panes" 2
window_shot card_after
eye_shot card_open
pane_changes card_before card_after
close_by_button || kill -9 $PID
kill $WM 2>/dev/null
