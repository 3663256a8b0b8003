# Sourced by the real-window scripts after start_drav, with X Y WIDTH HEIGHT set from the
# window's geometry (dark theme): where the rows of text in a terminal pane's output area are,
# pointer drags over them, and texts written on one line.
# text_rows: one line per row of text in the output area (right of the tab list, above the
# prompt), the lowest first: "top bottom first_x last_x" in screen pixels.
text_rows() {
  import -window root "$OUT/rows.png" 2>/dev/null
  python3 - "$OUT/rows.png" $((X + 255)) $((Y + 45)) $((X + WIDTH - 12)) $((Y + HEIGHT - 112)) <<'PY'
import subprocess, sys
png, x0, y0, x1, y1 = sys.argv[1], *map(int, sys.argv[2:])
raw = subprocess.run(['convert', png, '-depth', '8', 'rgb:-'], capture_output=True).stdout
w = 1280
rows, cur = [], None
for y in range(y0, y1):
    line = raw[y * w * 3:(y + 1) * w * 3]
    xs = [x for x in range(x0, x1) if max(line[x * 3:x * 3 + 3]) >= 100]
    if xs:
        if cur is None: cur = [y, y, xs[0], xs[-1]]
        else: cur[1] = y; cur[2] = min(cur[2], xs[0]); cur[3] = max(cur[3], xs[-1])
    elif cur is not None:
        rows.append(cur); cur = None
if cur is not None: rows.append(cur)
# An underscore can sit a blank pixel row below its letters: one row of text all the same.
merged = []
for r in rows:
    if merged and r[0] - merged[-1][1] <= 3:
        m = merged[-1]; m[1] = r[1]; m[2] = min(m[2], r[2]); m[3] = max(m[3], r[3])
    else:
        merged.append(r)
for r in reversed(merged): print(*r)
PY
}
# settled_rows [MIN]: the count of text rows once the output area has held still for half a
# second (and, within fifteen seconds, shows MIN rows): a loaded machine can take a while to
# show new output, and a list that still scrolls shows as many rows as one that stopped.
settled_rows() {
  local last="" now n=0
  for _ in $(seq 1 30); do
    now=$(import -window root -crop "$((WIDTH - 267))x$((HEIGHT - 157))+$((X + 255))+$((Y + 45))" rgb:- 2>/dev/null | md5sum)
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
