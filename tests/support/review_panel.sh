# Sourced by the review panel's real-window scripts after start_drav, with X Y WIDTH HEIGHT set
# from the window's geometry. The panel runs from the title bar's bottom edge (TOP) to the
# window's right and bottom edges.
TOP=35
# shot NAME: the window now, as OUT/NAME.png and raw RGB in OUT/NAME.rgb.
shot() {
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUT/$1.png"
  convert "$OUT/$1.png" -depth 8 rgb:"$OUT/$1.rgb" 2>/dev/null
}
# count NAME R G B: pixels of an exact colour in the panel's half of the window in shot NAME.
count() {
  python3 - "$OUT/$1.rgb" "$WIDTH" "$2" "$3" "$4" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
w = int(sys.argv[2]); want = bytes(int(v) for v in sys.argv[3:6])
n = 0
for y in range(len(d) // (3 * w)):
    for x in range(w // 2, w):
        i = (y * w + x) * 3
        n += d[i:i + 3] == want
print(n)
PY
}
# click_at X Y: a click at that point of the window, and a moment for the frame it makes.
click_at() {
  xdotool mousemove --window "$win" "$1" "$2"
  sleep 0.3
  xdotool mousedown 1
  sleep 0.1
  xdotool mouseup 1
  sleep 0.4
}
# wait_for CONDITION: evaluates the shell condition until it holds, up to 60 s.
wait_for() {
  for _ in $(seq 1 120); do
    eval "$1" && return 0
    sleep 0.5
  done
  return 1
}
