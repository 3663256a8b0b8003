#!/bin/bash
# Pastes into the terminal pane's prompt in the real window: a clipboard of two lines by
# Ctrl+Shift+V, one of three by Ctrl+V, and a PRIMARY selection of two lines (with CRLF line
# ends) by a middle click. After each paste it reads the text rows the prompt box shows, then
# Enter runs the box's text; every pasted line appends its word to the case's own log.
# Prints <case>_rows=N, <case>_widths=W,W,... (each row's ink width) and <case>_ran=the log's
# lines joined by "|".
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
. "$(dirname "$0")/prompt_pixels.sh"
# Font size 15: the prompt's text is 13 pt, one row every 13 pixels. The block caret is a shade
# darker than the text, so only glyphs are read as text.
start_drav "$DRAV" "$OUT" '{"agent_first":false,"font_size":15,"cursor_type":"block"}'
eval "$(xdotool getwindowgeometry --shell "$win")"
WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
# A column of the prompt area clear of its text and of the focus mark.
PC=$((WX + WW - 60))
wait_until '[ -n "$(prompt_top $PC)" ]' 600 || echo "prompt_area=no"
PT=$(prompt_top $PC)
L=$(pane_left "$PT")
echo "pane_left=$L"
# The box's text rows: pixels of the text's colour (every channel at least 200) from under the
# chip row to above the hints, put in 13-pixel rows from the top of the first one (every line
# starts with "echo", whose "h" is as tall as any glyph); prints "N W,W,..." with each row's
# ink width, or "0 -".
text_rows() {
  local top; top=$(prompt_top $PC)
  [ -n "$top" ] || { echo "0 -"; return; }
  xpixels dump "$((WX + WW - L - 30))x$((WY + WH - 30 - top - 40))+$((L + 4))+$((top + 40))" 200 |
    awk '$3 >= 200 && $4 >= 200 && $5 >= 200 { n++; x[n] = $1; y[n] = $2; if (n == 1 || $2 < top) top = $2 }
      END {
        if (n == 0) { print "0 -"; exit }
        rows = 0
        for (i = 1; i <= n; i++) {
          r = int((y[i] - top) / 13)
          if (!(r in lo) || x[i] < lo[r]) lo[r] = x[i]
          if (!(r in hi) || x[i] > hi[r]) hi[r] = x[i]
          if (r + 1 > rows) rows = r + 1
        }
        out = ""
        for (r = 0; r < rows; r++) out = out (r ? "," : "") ((r in lo) ? hi[r] - lo[r] + 1 : 0)
        print rows " " out
      }'
}
# paste_case NAME LINES KEYS...: LINES is what the clipboard holds; KEYS the keys that paste it.
# Waits for the box to show as many rows as LINES has (up to 20 s), reports them, presses Enter
# and waits for the log NAME.log to take every line and the command to end.
report_case() {
  local name=$1 want=$2 seen=""
  await 20 '[ "$(text_rows | cut -d" " -f1)" = "$want" ]'
  seen=$(text_rows)
  window_shot "$name-pasted"
  echo "${name}_rows=${seen%% *}"
  echo "${name}_widths=${seen#* }"
  xdotool key Return
  await 30 '[ "$(wc -l < "$HOME/work/$name.log" 2>/dev/null || echo 0)" -ge "$want" ]'
  # The shell has ended once no process runs the case's lines.
  await 30 "! pgrep -f '>> $name[.]log' >/dev/null"
  echo "${name}_ran=$(paste -sd'|' "$HOME/work/$name.log" 2>/dev/null)"
}
# offer SELECTION TEXT: puts TEXT on the selection with xclip and waits until it is served.
offer() {
  local selection=$1 text=$2
  printf '%s' "$text" | xclip -selection "$selection" -i
  await 10 '[ "$(xclip -o -selection "$selection" 2>/dev/null | od -An -c)" = "$(printf "%s" "$text" | od -An -c)" ]' ||
    echo "offered_$selection=no"
}

offer clipboard $'echo pasted-one >> two.log\necho pasted-two-longer >> two.log'
xdotool key ctrl+shift+v
report_case two 2

offer clipboard $'echo third-a-line >> three.log\necho b >> three.log\necho third-c-the-longest-line >> three.log'
xdotool key ctrl+v
report_case three 3

offer primary $'echo primary-one >> primary.log\r\necho primary-second-line >> primary.log'
# A middle click on the prompt box pastes PRIMARY at its caret.
PT=$(prompt_top $PC)
xdotool mousemove $((L + 200)) $((PT + 52))
sleep 0.3
xdotool click 2
report_case primary 2

stop_drav
echo "done=yes"
