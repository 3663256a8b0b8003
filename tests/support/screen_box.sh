# Sourced by the real-window scripts after start_drav, with X Y WIDTH HEIGHT set from the window's
# geometry; the coordinates below are window-relative.
# find_box R G B Y0 Y1: the bounding box "x0 y0 x1 y1" of the runs of 12 or more pixels of
# exactly that colour between rows Y0 and Y1, or "none" (the pixels read directly: a text or
# raw dump of a shot takes seconds on a loaded machine).
find_box() {
  local y1=$(($5 < HEIGHT ? $5 : HEIGHT)) b b0 b1 b2 b3
  b=$(xpixels box "${WIDTH}x$((y1 - $4))+${X}+$((Y + $4))" 12 "$1" "$2" "$3")
  [ "$b" = none ] || [ -z "$b" ] && { echo none; return; }
  read -r b0 b1 b2 b3 <<<"$b"
  echo "$((b0 - X)) $((b1 - Y)) $((b2 - X)) $((b3 - Y))"
}
# count NAME R G B X0 Y0 X1 Y1: the pixels of exactly that colour in the box (window coordinates);
# NAME names the moment, for the trace.
count() {
  local x1=$(($7 < WIDTH ? $7 : WIDTH)) y1=$(($8 < HEIGHT ? $8 : HEIGHT)) n
  read -r n _ <<<"$(xpixels count "$((x1 - $5))x$((y1 - $6))+$((X + $5))+$((Y + $6))" "$2" "$3" "$4")"
  echo "${n:-0}"
}
# wait_count NAME CMP LIMIT R G B box...: counts until the count compares so, or 60 s pass.
wait_count() {
  local name=$1 cmp=$2 limit=$3 n=0 end=$((SECONDS + 60))
  shift 3
  while [ "$SECONDS" -lt "$end" ]; do
    n=$(count "$name" "$@")
    [ "$n" "$cmp" "$limit" ] && break
    sleep 0.1
  done
  echo "$n"
}
# find_disc: waits for the title bar's account disc (the accent blue in its top 40 rows); prints
# "disc=" and sets dx0 dy0 dx1 dy1 to its box.
find_disc() {
  local disc=none
  for _ in $(seq 1 50); do
    disc=$(find_box 2 38 251 0 40)
    [ "$disc" != none ] && break
    sleep 0.2
  done
  echo "disc=$disc"
  read -r dx0 dy0 dx1 dy1 <<<"$disc"
}
# open_menu_at X Y: clicks there and waits for a menu's dark fill; sets menu to its box (or
# "none") and mx0 my0 mx1 my1.
open_menu_at() {
  xdotool mousemove $((X + $1)) $((Y + $2))
  sleep 0.2
  xdotool click 1
  menu=none
  for _ in $(seq 1 50); do
    sleep 0.2
    menu=$(find_box 34 34 34 40 $HEIGHT)
    [ "$menu" != none ] && break
  done
  read -r mx0 my0 mx1 my1 <<<"$menu"
}
