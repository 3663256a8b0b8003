# Sourced by the real-window scripts after start_drav, with X Y WIDTH HEIGHT set from the
# window's geometry (dark theme): where the rows of text in a terminal pane's output area are,
# pointer drags over them, and texts written on one line.
# text_rows: one line per row of text in the output area (right of the tab list, above the
# prompt), the lowest first: "top bottom first_x last_x" in screen pixels.
text_rows() {
  local x0=$((X + 255)) y0=$((Y + 45)) x1=$((X + WIDTH - 12)) y1=$((Y + HEIGHT - 112))
  # A text pixel has a channel of 100 or more; the pixels come row by row, left to right.
  "$TOOLS/xpixels" dump "$((x1 - x0))x$((y1 - y0))+$x0+$y0" 100 | awk '
    function close_run() { if (open) { n++; T[n] = top; B[n] = bot; L[n] = lo; R[n] = hi; open = 0 } }
    {
      x = $1; y = $2
      if (open && (y == bot || y == bot + 1)) { bot = y; if (x < lo) lo = x; if (x > hi) hi = x; next }
      close_run(); open = 1; top = y; bot = y; lo = x; hi = x
    }
    END {
      close_run()
      # An underscore can sit a blank pixel row below its letters: one row of text all the same.
      m = 0
      for (i = 1; i <= n; i++) {
        if (m && T[i] - MB[m] <= 3) { MB[m] = B[i]; if (L[i] < ML[m]) ML[m] = L[i]; if (R[i] > MR[m]) MR[m] = R[i] }
        else { m++; MT[m] = T[i]; MB[m] = B[i]; ML[m] = L[i]; MR[m] = R[i] }
      }
      for (i = m; i >= 1; i--) print MT[i], MB[i], ML[i], MR[i]
    }'
}
# settled_rows [MIN]: the count of text rows once the output area has held still for half a
# second (and, within fifteen seconds, shows MIN rows): a loaded machine can take a while to
# show new output, and a list that still scrolls shows as many rows as one that stopped.
settled_rows() {
  local last="" now n=0
  for _ in $(seq 1 30); do
    now=$(area_hash "$((WIDTH - 267))x$((HEIGHT - 157))+$((X + 255))+$((Y + 45))")
    if [ "$now" = "$last" ]; then
      n=$(text_rows | wc -l)
      [ "$n" -ge "${1:-0}" ] && break
    fi
    last=$now
    sleep 0.5
  done
  echo "$n"
}
# text_row N: the Nth row of text from the bottom (1 = the lowest), as text_rows gives it.
text_row() { text_rows | sed -n "${1}p"; }
# drag X1 Y1 X2 Y2: the primary button pressed at the first point and let go at the second,
# the pointer moved in steps between, as a hand moves, past the drag threshold first.
drag() {
  xdotool mousemove "$1" "$2"
  sleep 0.3
  xdotool mousedown 1
  sleep 0.2
  xdotool mousemove $(($1 + 6)) $(($2 + 2))
  sleep 0.2
  xdotool mousemove "$3" $((($2 + $4) / 2))
  sleep 0.2
  xdotool mousemove "$3" "$4"
  sleep 0.4
  xdotool mouseup 1
  sleep 0.6
}
# one_line: stdin with backslashes and line feeds written as \\ and \n.
one_line() { python3 -c 'import sys; sys.stdout.write(sys.stdin.read().replace("\\", "\\\\").replace("\n", "\\n"))'; }
# selection_text NAME: the X selection NAME (primary, clipboard) as one_line writes it.
selection_text() { timeout 5 xclip -o -selection "$1" 2>/dev/null | one_line; }
