# Sourced by the settings window's scripts: starts drav in the shell (no agent first) under the
# X server xvfb-run started, and gives `conf` (its settings folder), the window's X, Y, WIDTH
# and HEIGHT, and the screen readers of screen_runs.sh.
. "$(dirname "$0")/../../support/start_drav.sh"
. "$(dirname "$0")/../../support/screen_runs.sh"
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
conf="${APPDATA:+$APPDATA/drav/config}"
conf="${conf:-$HOME/.drav}"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$win")"
# find_colour_at R G B MIN_X MIN_Y [MAX_Y]: takes a screenshot and prints the bounding box
# "x0 y0 x1 y1" of runs of 12 or more pixels of that colour below and right of the point (so the
# edges of text drawn in it do not count), or "none".
find_colour_at() {
  # Read straight off the screen; the raw copy serves the readers that follow (pixel).
  "$TOOLS/xpixels" raw "$OUT/screen.rgb"
  local max_y=${6:-800}
  "$TOOLS/xpixels" hruns "$((1280 - $4))x$((max_y - $5))+$4+$5" 12 "$1" "$2" "$3" |
    awk 'NR == 1 { x0 = $2; y0 = $1; x1 = $3 } { if ($2 < x0) x0 = $2; if ($3 > x1) x1 = $3; y1 = $1 }
      END { if (NR) print x0, y0, x1, y1; else print "none" }'
}
# find_settled R G B MIN_X MIN_Y [MAX_Y]: find_colour_at once two readings 0.2 apart agree (a
# scrolled page may still be moving; five seconds at the most).
find_settled() {
  local last="" now
  for _ in $(seq 1 25); do
    now=$(find_colour_at "$@")
    [ "$now" = "$last" ] && break
    last=$now
    sleep 0.2
  done
  echo "$now"
}
# open_settings_until TRIES CMD...: Ctrl+comma, then runs CMD every 0.2 s, up to TRIES times,
# until it prints a box: prints "opened=yes" and sets box to it, or prints "opened=no" and ends
# the script.
open_settings_until() {
  local tries=$1
  shift
  xdotool key --window "$win" ctrl+comma
  box=none
  for _ in $(seq 1 "$tries"); do
    box=$("$@")
    [ "$box" != none ] && break
    sleep 0.2
  done
  echo "opened=$([ "$box" != none ] && echo yes || echo no)"
  [ "$box" = none ] && { stop_drav; exit 1; }
}
# Opens the window until the page list's blue row (Account) shows: sets row and rx0 ry0 rx1 ry1
# to that row's box.
open_settings_window() {
  open_settings_until 50 find_colour_at 2 38 251 $X $((Y + 40))
  row=$box
  read -r rx0 ry0 rx1 ry1 <<<"$row"
  # A loaded machine can show the blue row before the rest of the frame's pixels: the page list
  # is read again once it holds still.
  wait_settled "$((rx1 - rx0 + 20))x200+$((rx0 - 10))+${ry0}" >/dev/null
  row=$(find_colour_at 2 38 251 $X $((Y + 40)))
  read -r rx0 ry0 rx1 ry1 <<<"$row"
}
# setting KEY: the top-level value in settings.json as python prints it.
setting() {
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get(sys.argv[2]))' "$conf/settings.json" "$1" 2>/dev/null
}
# read_provider_keys: opens the AI page and reads its "Provider API keys" section with tesseract
# once every row's status has loaded; sets page (the page's area) and prints "section_text=".
read_provider_keys() {
  # AI: one row of 31 below Appearance, which sits 154 below Account's top.
  click $((rx0 + 40)) $((ry0 - 1 + 154 + 31 + 15))
  # The page's end, then six notches back: the section's paragraphs and its first five rows.
  # The rows and the key file's line come with the statuses and lengthen the page, so each
  # reading starts from the end as it then is. The notches back wait for the page to stand at
  # its end: wheel notches that reach the toolkit in one frame are summed, not clamped between.
  xdotool mousemove $((rx1 + 300)) $((ry0 + 250))
  page="$((X + WIDTH - rx1 - 30))x$((HEIGHT - 50))+$((rx1 + 20))+$((Y + 40))"
  local back=6
  to_section() {
    xdotool click --repeat 40 --delay 15 5
    wait_settled "$page" 2 >/dev/null
    xdotool click --repeat "$back" --delay 15 4
  }
  # Read until the rows are loaded ("Not set" under a provider) and two readings agree. The
  # notes above the rows are as long as the key file's path makes them: a steady page that
  # shows no row yet is read again a notch further down.
  text="" last="" end=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$end" ]; do
    to_section
    # Dark ink on white, larger: tesseract reads the muted and the red text alike then.
    import -window root -crop "$page" +repage -colorspace Gray -negate -resize 300% "$OUT/section.png" 2>/dev/null
    text=$(ocr "$OUT/section.png" - 2>/dev/null | tr '\n' ' ' | tr -s ' ')
    grep -q 'Not set' <<<"$text" && [ "$text" = "$last" ] && break
    if [ "$text" = "$last" ] && ! grep -q 'Not set' <<<"$text" && [ "$back" -gt 3 ]; then back=$((back - 1)); fi
    last=$text
    sleep 0.3
  done
  echo "section_text=$text"
}

# page_words NAME: the words of $page as tesseract reads them, dark ink on white and larger
# (shots in OUT/NAME.png and OUT/NAME-big.png).
page_words() {
  import -window root -crop "$page" +repage "$OUT/$1.png" 2>/dev/null
  convert "$OUT/$1.png" -colorspace Gray -negate -resize 300% "$OUT/$1-big.png" 2>/dev/null
  ocr "$OUT/$1-big.png" - 2>/dev/null | tr '\n' ' ' | tr -s ' '
}

# words_until ERE NAME: reads $page each time it changes, for up to 60 looks, until its words
# match ERE; prints "words=" with the last reading.
words_until() {
  local read_words="" seen="" now
  for _ in $(seq 1 60); do
    now=$(area_hash "$page")
    if [ "$now" != "$seen" ]; then
      seen=$now
      read_words=$(page_words "$2")
      grep -q "$1" <<<"$read_words" && break
    fi
    sleep 0.3
  done
  echo "words=$read_words"
}
