#!/bin/bash
# Drives the terminal pane as a new user meets it, under the X server xvfb-run started:
# openbox, drav with its default first pane, keys and the mouse through xdotool, the clipboard
# through xclip, screenshots through import. Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
. "$(dirname "$0")/prompt_pixels.sh"
start_drav "$DRAV" "$OUT" '{}'
eval "$(xdotool getwindowgeometry --shell "$win")"
WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
shot() { import -window root "$OUT/$1.png" 2>/dev/null; }
# A shot only for a look by eye, taken when SHOT_DIR names a folder for it.
eye_shot() { [ -z "${SHOT_DIR:-}" ] || import -window root "$SHOT_DIR/$1.png" 2>/dev/null; }
wait_file() {
  for _ in $(seq 1 300); do [ -s "$1" ] && return 0; sleep 0.1; done
  return 1
}
# A pixel of the screen as "r,g,b".
pixel() { xpixels at "$1" "$2" | tr ' ' ','; }
# Types a command and presses Enter.
run() {
  xdotool type --delay 15 "$1"
  sleep 0.2
  xdotool key Return
}

# The agent view's prompt box, RGB(22,22,22), fills more than 20 rows of the column x.
agent_box() { [ "$(xpixels count "1x${WH}+$1+${WY}" 22 22 22 | cut -d' ' -f1)" -gt 20 ]; }
# Once the agent view shows its prompt box in the column x, one Escape; then waits for the
# pane's prompt area to show there.
escape_to_prompt() {
  wait_until "agent_box $1" 600 || echo "agent_box=no"
  xdotool key Escape
  wait_until "[ -n \"\$(prompt_top $1)\" ]" 600
}
PX=$((WX + WW / 2))

# A checksum of the output area's pixels (the pane's left edge is at L).
area_sum() { xpixels rgb "$((WX + WW - L - 30))x$((PT - WY - 60))+$L+$((WY + 50))" | md5sum; }
# Waits until the output area differs from $1 and then holds still for a second: the window
# has caught up with the keys sent so far.
settle() {
  local now last="" since end=$((SECONDS + 150))
  for _ in $(seq 1 150); do now=$(area_sum); [ "$now" != "$1" ] && break; sleep 0.2; done
  last=$now since=${EPOCHREALTIME/./}
  while [ "$SECONDS" -lt "$end" ]; do
    sleep 0.2; now=$(area_sum)
    if [ "$now" != "$last" ]; then
      last=$now since=${EPOCHREALTIME/./}
    elif [ $((${EPOCHREALTIME/./} - since)) -ge 1000000 ]; then
      return 0
    fi
  done
  return 1
}
# Runs a command and waits until its block has shown up and stopped changing.
run_seen() {
  local before; before=$(area_sum)
  run "$1"
  settle "$before"
}
# The first pane: Escape leads from the agent view to the shell prompt.
eye_shot first
[ -z "$(prompt_top $PX)" ] && echo "first_view=agent"
escape_to_prompt $PX && echo "escape_prompt=yes"
eye_shot after-escape
PT=$(prompt_top $PX)
# The pane's left edge: the first column, left to right on the prompt area's top row, filled
# with the prompt area's colour.
L=$(pane_left "$PT")
echo "prompt_top=$PT pane_left=$L"
run 'echo ok > esc.txt'
wait_file "$HOME/work/esc.txt" && echo "escape=$(cat "$HOME/work/esc.txt")"
run 'stty size > full.txt'
wait_file "$HOME/work/full.txt" && echo "full=$(cat "$HOME/work/full.txt")"

# The rows right above the prompt (the newest output when the view is at its end).
strip() { xpixels rgb "240x18+$((L + 10))+$((PT - 30))" | md5sum; }
# Reddish pixels in those rows: the block's "Output truncated" note sits right under its last
# captured line; the numbers above it are white.
note_pixels() {
  xpixels dump "240x18+$((L + 10))+$((PT - 30))" 46 |
    awk '$3 > 45 && $3 > 1.6 * $4 && $3 > 1.6 * $5 { n++ } END { print n + 0 }'
}
# The scroll bar's thumb reaches the foot of its track.
thumb_at_end() {
  local px; px=$(pixel $((WX + WW - 7)) $((PT - 6)))
  [ -n "$px" ] && [ "${px%%,*}" -gt 40 ] && echo yes || echo no
}

# Output comes into view: after a long listing, the next command's block is at the bottom.
run_seen 'ls -la /'
before=$(strip)
run_seen 'echo hi'
eye_shot hi
[ "$(strip)" != "$before" ] && echo "hi_rows_changed=yes"
echo "hi_thumb_at_end=$(thumb_at_end)"
# A click on a block, then typing: the keys still go to the prompt.
xdotool mousemove "$PX" $((PT - 20)); sleep 0.5; xdotool click 1; sleep 0.5
run 'echo kept > kept.txt'
wait_file "$HOME/work/kept.txt" && echo "kept=$(cat "$HOME/work/kept.txt")"

# A long output ends with its last captured lines on screen: `seq 1 160000`, past the block's
# 1 MB, in bursts of about 64 KB half a second apart. Output that comes faster than a busy
# window takes it in loses its middle (with a notice of its own), and the block would then
# not reach its cap.
run_seen 'for i in $(seq 0 15); do sleep 0.5; seq $((i * 10000 + 1)) $((i * 10000 + 10000)); done'
# A loaded machine can pause the output for longer than the settle's second: wait for the note.
end=$((SECONDS + 120))
while [ "$SECONDS" -lt "$end" ]; do [ "$(note_pixels)" -gt 20 ] && break; sleep 0.5; done
shot seq
echo "seq_note=$(note_pixels) seq_thumb_at_end=$(thumb_at_end)"
# Shift+PageUp moves up a page: the note leaves the view; Shift+PageDown brings it back.
xdotool mousemove "$PX" $((PT + 50)); sleep 0.5
# Sends a key once and waits until the note's pixel count passes the test $2; prints the count.
press_for() {
  local count
  before=$(area_sum)
  xdotool key "$1"
  wait_until "[ \$(( \$(note_pixels) $2 )) -eq 1 ]" 600
  settle "$before"
  count=$(note_pixels)
  echo "$count presses=1"
}
echo "page_up_note=$(press_for shift+Prior '== 0')"
shot page-up
echo "page_down_note=$(press_for shift+Next '> 20')"
# A click on the scroll bar does not take the keyboard from the prompt either.
xdotool mousemove $((WX + WW - 5)) $((PT - 200)); sleep 0.2; xdotool click 1; sleep 1
run 'echo bar > bar.txt'
wait_file "$HOME/work/bar.txt" && echo "bar=$(cat "$HOME/work/bar.txt")"

# A new split's first command gets a console as wide as the split.
xdotool key --window "$win" ctrl+shift+d
# The new split is the right half of the pane area; it opens in the agent view, which has no
# prompt area where the first pane's was.
SX=$((WX + WW - 60))
for _ in $(seq 1 100); do [ -z "$(prompt_top $SX)" ] && break; sleep 0.1; done
eye_shot split
[ -z "$(prompt_top $SX)" ] && echo "split_view=agent"
escape_to_prompt $SX && echo "split_prompt=yes"
run 'stty size > split1.txt'
wait_file "$HOME/work/split1.txt" && echo "split_first=$(cat "$HOME/work/split1.txt")"
run 'stty size > split2.txt'
wait_file "$HOME/work/split2.txt" && echo "split_second=$(cat "$HOME/work/split2.txt")"
eye_shot split-done
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
