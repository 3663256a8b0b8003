# Sourced by the real-window scripts after start_drav (and window geometry in X Y WIDTH HEIGHT):
# inputs sent once, each after the sign that the window is ready for it. A helper that never
# sees its sign prints why and sends nothing more; the caller's check then fails.

# hover_and_press X Y AREA [double]: moves the pointer to X Y, waits (up to 60 s) until AREA
# (WxH+X+Y, the control's own pixels, showing no caret or animation) is drawn otherwise — the
# window has seen the pointer over the control — and presses once, or double-clicks when asked.
# Prints "hover=no" and returns 1 when the control never shows the hover.
hover_and_press() {
  local area=$3 was end
  was=$("$TOOLS/xpixels" hash "$area")
  xdotool mousemove "$1" "$2"
  end=$((SECONDS + 60))
  while [ "$("$TOOLS/xpixels" hash "$area")" = "$was" ]; do
    [ "$SECONDS" -ge "$end" ] && { echo "hover=no"; return 1; }
    sleep 0.1
  done
  if [ "${4:-}" = double ]; then xdotool click --repeat 2 --delay 80 1; else press_here; fi
}

# hand_and_press X Y: moves the pointer to X Y, waits (up to 60 s) until the window shows the
# hand pointer there, and presses once. Prints "hand=no" and returns 1 when it never does.
hand_and_press() {
  local end=$((SECONDS + 60))
  xdotool mousemove "$1" "$2"
  until [ "$("$TOOLS/cursor-probe" 2>/dev/null | cut -d' ' -f1)" = pointer ]; do
    [ "$SECONDS" -ge "$end" ] && { echo "hand=no"; return 1; }
    sleep 0.1
  done
  press_here
}

# palette_query_shown: the command palette (556 wide, centred, 82 below the window's top) lists
# its hits right under the search row, the first one selected: the chips and the "Suggested"
# heading above the rows show only while nothing is typed.
palette_query_shown() {
  local n
  read -r n _ <<<"$("$TOOLS/xpixels" count "556x10+$((X + (WIDTH - 556) / 2))+$((Y + 135))" 2 38 251)"
  [ "${n:-0}" -gt 1000 ]
}

# palette_pick TEXT: opens the command palette by its chord and types TEXT straight after it
# (the keys typed after the chord belong to the palette's field, however late it comes up);
# once the palette lists the hits of a query, Return runs the selected one. Prints
# "palette_query=no" and returns 1 when no query shows within 60 s.
palette_pick() {
  xdotool key ctrl+shift+p type --delay 40 "$1"
  await 60 palette_query_shown || { echo "palette_query=no"; return 1; }
  xdotool key Return
}
