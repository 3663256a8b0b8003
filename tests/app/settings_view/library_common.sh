# Sourced by the Library page's window scripts after settings_common.sh: a finder of runs of
# one colour, and the walk to the Library page.
# boxes R G B X0 X1 Y0 MIN_RUN: the "y0 y1 x" of vertical runs of that colour at least MIN_RUN
# tall inside the box, one per run start (leftmost x), top to bottom; or "none".
boxes() {
  # One run per start (in steps of four rows), the leftmost; sorted top to bottom.
  "$TOOLS/xpixels" vruns "$(($5 - $4))x$((800 - $6))+$4+$6" "$7" "$1" "$2" "$3" |
    awk '{ k = int($1 / 4); if (!(k in f)) f[k] = $1 "," $2 "," $3 } END { for (k in f) print f[k] }' |
    sort -t, -n -k1,1 -k2,2 -k3,3 | paste -sd' ' | sed 's/^$/none/'
}
# open_library: Ctrl+comma, then the page list's Library row; gives rx, ry0 (the selected row
# Account's left and top) or stops.
open_library() {
  xdotool key --window "$win" ctrl+comma
  # The page list: Account is selected, Library is its sixth row after the 154-point gap. Two
  # readings that agree: the window may still be coming in.
  row=none
  local last=
  for _ in $(seq 1 150); do
    row=$(boxes 2 38 251 $X $((X + 600)) $((Y + 40)) 12 | cut -d' ' -f1)
    [ "$row" != none ] && [ "$row" = "$last" ] && break
    last=$row
    sleep 0.2
  done
  echo "opened=$([ "$row" != none ] && echo yes || echo no)"
  [ "$row" = none ] && { stop_drav; exit 1; }
  IFS=, read -r ry0 ry1 rx <<<"$row"
  click $((rx + 40)) $((ry0 + 154 + 6 * 31 + 12))
  # The selection moves down to Library once the page is shown.
  local sel
  for _ in $(seq 1 50); do
    IFS=, read -r sel _ <<<"$(boxes 2 38 251 $X $((X + 600)) $((Y + 40)) 12 | cut -d' ' -f1)"
    [ "$sel" != none ] && [ "$sel" -gt $((ry0 + 154)) ] && break
    sleep 0.2
  done
}
