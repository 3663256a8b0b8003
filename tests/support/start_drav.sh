# Sourced by the real-window scripts, under the X server xvfb-run started.
# start_drav DRAV OUT SETTINGS_JSON: writes the settings, starts openbox ($WM) and, once openbox
# owns the screen, drav ($PID, its output in OUT/drav.log); waits for its window ($win), gives it
# the keyboard focus and waits for its first frame (a click before it finds no control to land
# on); prints "window=yes" when it came, else, or when it never draws, stops both and exits 1.
# ocr IMAGE OUTPUT [OPTIONS...]: tesseract's reading of IMAGE, with one thread: it starts one
# OpenMP worker per core, and two reads at once on a many-core machine spin against each other
# for minutes. Every window script reads through this.
ocr() {
  OMP_THREAD_LIMIT=1 tesseract "$@"
}

start_drav() {
  test_tools "$1"
  drav_settings "$3"
  cd "$HOME/work" || exit 1
  # A window mapped before openbox owns the screen is taken over later: openbox then moves it
  # and takes the keyboard focus, so the keys typed next are lost. On a loaded machine openbox
  # can take long to come up; one that gave up is started again.
  local starts=1 end=$((SECONDS + 90))
  openbox >/dev/null 2>&1 &
  WM=$!
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    [ "$SECONDS" -ge "$end" ] && { echo "window_manager=no"; kill $WM 2>/dev/null; exit 1; }
    if ! kill -0 $WM 2>/dev/null && [ $starts -lt 3 ]; then
      openbox >/dev/null 2>&1 &
      WM=$!
      starts=$((starts + 1))
    fi
    sleep 0.1
  done
  # DRAV_LAUNCH: a launcher that execs drav (its words, before drav's path), as a desktop's would.
  ${DRAV_LAUNCH:-} "$1" >"$2/drav.log" 2>&1 &
  PID=$!
  # A program starting on a loaded machine can take most of a minute.
  win=""
  end=$((SECONDS + 120))
  while [ "$SECONDS" -lt "$end" ]; do
    win=$(xdotool search --onlyvisible --name '^Drav$' 2>/dev/null | head -1)
    [ -n "$win" ] && break
    kill -0 $PID 2>/dev/null || break
    sleep 0.1
  done
  echo "window=${win:+yes}"
  # A start that ended before its window came says why in the test's output.
  [ -z "$win" ] && { tail -n 12 "$2/drav.log" 2>/dev/null | sed 's/^/drav_log: /'; kill $PID $WM; exit 1; }
  # Typed keys go to the window that has the focus. Openbox gives it to a window it maps; the
  # one request here is for a screen where something else held it, and is waited on.
  xdotool windowactivate "$win" >/dev/null 2>&1
  wait_until '[ "$(xdotool getwindowfocus 2>/dev/null)" = "$win" ]' 600 || echo "focus=no"
  local X Y WIDTH HEIGHT SCREEN WINDOW
  end=$((SECONDS + 120))
  while [ "$SECONDS" -lt "$end" ]; do
    title_drawn && return 0
    sleep 0.1
  done
  echo "first_frame=no"
  kill $PID $WM
  exit 1
}

# start_shell_window DRAV OUT: start_drav on the shell first, with a caret that does not blink
# and no ghost text (a still screen to read); leaves the window's geometry in X Y WIDTH HEIGHT.
start_shell_window() {
  start_drav "$1" "$2" '{"agent_first":false,"cursor_blink":false,"ai_ghost":false}'
  eval "$(xdotool getwindowgeometry --shell "$win")"
}

# drav_settings SETTINGS_JSON: the settings file of the home, and its work folder.
drav_settings() {
  local conf="${APPDATA:+$APPDATA/drav/config}"
  conf="${conf:-$HOME/.drav}"
  mkdir -p "$conf" "$HOME/work"
  printf '%s' "$1" > "$conf/settings.json"
}

# library_prompt NAME TITLE DESCRIPTION TEXT: a prompt in the Library's prompts folder of the
# home, as the Library keeps one (a front matter, then the prompt's text).
library_prompt() {
  local conf="${APPDATA:+$APPDATA/drav/config}"
  conf="${conf:-$HOME/.drav}"
  mkdir -p "$conf/prompts"
  printf -- '---\nname: %s\ntitle: %s\ndescription: %s\n---\n%s\n' "$1" "$2" "$3" "$4" > "$conf/prompts/$1.md"
}

# test_tools PROGRAM: TOOLS, the build's test tools folder (tests/tools), found beside a program
# that is one of them; exits when it holds no xpixels.
test_tools() {
  TOOLS="$(dirname "$1")/tests/tools"
  [ -x "$TOOLS/xpixels" ] || TOOLS=$(dirname "$1")
  [ -x "$TOOLS/xpixels" ] || { echo "xpixels=missing"; exit 1; }
}

# title_drawn: whether $win has drawn: the title bar's fill, left of the search box, is never
# black once drawn (read from the root window: a GL window's own contents read back black).
# Leaves the window's geometry in X, Y, WIDTH and HEIGHT.
title_drawn() {
  local px
  eval "$(xdotool getwindowgeometry --shell "$win")"
  px=$(xpixels at $((X + 160)) $((Y + 8)) 2>/dev/null)
  [ -n "$px" ] && [ "$px" != "0 0 0" ]
}

# Ends drav (hard after five seconds) and the window manager.
# switcher_shots NAME: opens the conversation switcher (Ctrl+Shift+Y) with the pointer at the
# window's corner, types $QUERY and shoots OUT/NAME-0.png, then after Down OUT/NAME-1.png; then
# closes it with Escape.
switcher_shots() {
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool mousemove $((X + 5)) $((Y + HEIGHT - 5))
  xdotool key ctrl+shift+y
  sleep 1
  xdotool type --delay 30 "${QUERY:?}"
  sleep 1.2
  import -window root "$OUT/$1-0.png" 2>/dev/null
  xdotool key Down
  sleep 1.2
  import -window root "$OUT/$1-1.png" 2>/dev/null
}

stop_drav() {
  kill $PID 2>/dev/null
  for _ in $(seq 1 100); do kill -0 $PID 2>/dev/null || break; sleep 0.05; done
  kill -9 $PID 2>/dev/null
  kill $WM 2>/dev/null
}

# rows_of X "R G B": the rows of the screen column X inside the window ($WY, $WH) in that colour.
rows_of() {
  local n
  read -r n _ <<<"$(xpixels count "1x${WH}+$1+${WY}" $2 2>/dev/null)"
  echo "${n:-0}"
}

# wait_for_relay TEXT: waits (up to 60 s) until the fake relay's log ($RELAY_LOG) holds TEXT, so
# a sent turn has arrived before the script ends drav. The log keeps received frames as escaped
# strings, so TEXT's quotes also match there escaped.
wait_for_relay() {
  local escaped=${1//\"/\\\"}
  for _ in $(seq 1 600); do
    grep -qF -e "$1" -e "$escaped" "${RELAY_LOG:?}" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# approve_card: once the command's approval card is up (its primary button, the success
# colour, drawn somewhere in the window at X, Y, WIDTH, HEIGHT), a plain Enter on the empty
# prompt runs the command once. Prints approval_card= (yes or no).
approve_card() {
  local n card=no
  for _ in $(seq 1 300); do
    read -r n _ _ <<<"$(xpixels count "${WIDTH}x${HEIGHT}+${X}+${Y}" 180 250 114)"
    [ "$n" -gt 0 ] && { card=yes; break; }
    sleep 0.1
  done
  echo "approval_card=$card"
  xdotool key Return
}

# approve_command: approve_card, then waits for the turn's tool result; prints tool_result=
# (yes or no) too.
approve_command() {
  approve_card
  wait_for_relay '"tool_result"' && echo "tool_result=yes" || echo "tool_result=no"
}

# xpixels count|rows WxH+X+Y R G B ... | xpixels at X Y: the screen's pixels, read directly
# (tests/tools/xpixels.cpp); a text dump of a shot takes seconds on a loaded machine.
xpixels() { "$TOOLS/xpixels" "$@"; }

# wait_prompt_box: waits (up to ten seconds) until the agent pane's prompt box is drawn: its
# fill (22 22 22) in more than 20 rows of the window's middle column.
wait_prompt_box() {
  local X Y WIDTH HEIGHT SCREEN WINDOW n
  eval "$(xdotool getwindowgeometry --shell "$win")"
  for _ in $(seq 1 100); do
    read -r n _ _ <<<"$(xpixels count "1x${HEIGHT}+$((X + WIDTH / 2))+$Y" 22 22 22)"
    [ "$n" -gt 20 ] && return 0
    sleep 0.1
  done
  return 1
}

# click_control X Y [SECONDS]: a press and release on a control that shows the hand pointer,
# once the window has seen the pointer arrive (its shape changed; up to SECONDS, five by
# default), so the press cannot reach a frame that still has the pointer where it was.
click_control() {
  local before
  before=$("$TOOLS/cursor-probe" 2>/dev/null)
  xdotool mousemove "$1" "$2"
  wait_until '[ "$("$TOOLS/cursor-probe" 2>/dev/null)" != "$before" ]' $((${3:-5} * 10))
  press_here
}

# click_hovered X Y PX PY "R G B" [SECONDS]: the pointer moved to X,Y and one press once the
# screen point PX,PY shows the colour (up to SECONDS, thirty by default): a control's hover
# wash, for the controls that keep the arrow pointer, is the sign that the window has seen the
# pointer arrive. 1 when the colour never showed (the press is made all the same).
click_hovered() {
  local at="$3 $4" colour=$5 missed=0
  xdotool mousemove "$1" "$2"
  wait_until '[ "$(xpixels at $at)" = "$colour" ]' $((${6:-30} * 10)) || missed=1
  press_here
  return $missed
}

# press_here: one press and release where the pointer is.
press_here() {
  xdotool mousedown 1
  sleep 0.1
  xdotool mouseup 1
}

# click X Y: a press and release at that point of the screen, the pointer moved there first.
click() {
  xdotool mousemove "$1" "$2"
  sleep 0.2
  press_here
}

# send_prompt: clicks the agent pane's prompt at the window's foot, types $PROMPT and Return, and
# waits for the turn to reach the fake relay ("prompt_sent=no" when it did not).
send_prompt() {
  click $((X + WIDTH / 2)) $((Y + HEIGHT - 95))
  sleep 0.5
  xdotool type --delay 20 "$PROMPT"
  sleep 0.3
  xdotool key Return
  wait_for_relay '"turn_start"' || echo "prompt_sent=no"
}

# send_turn TEXT: once the prompt box is drawn, TEXT sent as the prompt (send_prompt); waits (up
# to 60 s) for the fake relay's log to show the turn's channel closed, which the worker does when
# the turn has ended ("turn_closed=no" when it does not).
send_turn() {
  wait_prompt_box || echo "prompt_box=no"
  PROMPT=$1 send_prompt
  await 60 'grep -q "\"kind\": \"close\"" "$RELAY_LOG"' || echo "turn_closed=no"
}

# close_by_button: clicks the window's close button (the last of the window buttons, 46 wide at
# the right end) once the window has drawn it hovered (its red fill), so the press lands on a
# frame that has the pointer there; prints "closed=yes status=N", or "closed=no" (and returns 1)
# when drav is still running a minute later.
close_by_button() {
  local X Y WIDTH HEIGHT SCREEN WINDOW button
  eval "$(xdotool getwindowgeometry --shell "$win")"
  button="40x30+$((X + WIDTH - 43))+$((Y + 2))"
  xdotool mousemove $((X + WIDTH - 25)) $((Y + 17))
  wait_until '[ "$("$TOOLS/xpixels" count "$button" 232 17 35 196 43 28 | cut -d" " -f1)" -gt 100 ]' ||
    echo "close_hovered=no"
  press_here
  wait_until '! kill -0 $PID 2>/dev/null' 600
  if kill -0 $PID 2>/dev/null; then
    echo "closed=no"
    return 1
  fi
  wait $PID
  echo "closed=yes status=$?"
}

# area_hash WxH+X+Y: a hash of that area's pixels (tests/tools/xpixels.cpp), to see it change.
area_hash() { "$TOOLS/xpixels" hash "$1"; }

# wait_settled WxH+X+Y [N]: waits (up to 30 s) until the area shows the same pixels on N + 1
# reads 0.2 s apart (N: 1), so a shot or a click comes after the frames a step started; 1 if it
# never settles.
wait_settled() {
  local last now same=0
  last=$(area_hash "$1")
  for _ in $(seq 1 150); do
    sleep 0.2
    now=$(area_hash "$1")
    if [ "$now" = "$last" ]; then
      same=$((same + 1))
      [ $same -ge "${2:-1}" ] && return 0
    else
      same=0
    fi
    last=$now
  done
  return 1
}

# tab_busy: the first tab's card in the tab list (window at $X $Y, dark theme) shows the dot of
# a command that runs.
tab_busy() { [ "$("$TOOLS/xpixels" count "12x12+$((X + 38))+$((Y + 77))" 129 147 255 | cut -d' ' -f1)" -gt 0 ]; }

# wait_until CONDITION [N]: evaluates CONDITION every 0.1 s until it holds (up to N tenths of a
# second, 300 by default); 1 if never.
wait_until() {
  for _ in $(seq 1 "${2:-300}"); do eval "$1" && return 0; sleep 0.1; done
  return 1
}

# await SECONDS CONDITION: evaluates CONDITION every 0.2 s until it holds; 1 if it never did
# within SECONDS (a loaded machine can take most of a minute to draw a step).
await() {
  local end=$((SECONDS + $1))
  while :; do
    eval "$2" && return 0
    [ "$SECONDS" -ge "$end" ] && return 1
    sleep 0.2
  done
}

# changes WxH+X+Y COMMAND...: runs the command, then waits (up to 30 s) until the area shows
# something else ("changed=no" when it never does).
changes() {
  local area=$1 was
  shift
  was=$(area_hash "$area")
  "$@"
  wait_until '[ "$(area_hash "$area")" != "$was" ]' || echo "changed=no"
}

# shrink_to_minimum: asks for a window smaller than the smallest the program allows and waits
# (up to 30 s) until the window has taken its minimum, 560 by 400, and drawn a frame at it (the
# title bar's close button drawn 25 in from the new right edge); sets X Y WIDTH HEIGHT, or prints
# "minimum=no" and returns 1.
shrink_to_minimum() {
  xdotool windowsize "$win" 300 200
  local end=$((SECONDS + 30))
  while [ "$SECONDS" -lt "$end" ]; do
    eval "$(xdotool getwindowgeometry --shell "$win")"
    [ "${WIDTH}x${HEIGHT}" = 560x400 ] &&
      [ "$("$TOOLS/xpixels" dump "20x20+$((X + WIDTH - 35))+$((Y + 7))" 150 | wc -l)" -gt 0 ] && return 0
    sleep 0.1
  done
  echo "minimum=no"
  return 1
}

# window_shot NAME: the window's pixels as OUT/NAME.png and as raw RGB in OUT/NAME.rgb (row by
# row, WIDTH wide); the png is also copied to $KEEP_SHOTS when that names a folder.
window_shot() {
  "$TOOLS/xpixels" rgb "${WIDTH}x${HEIGHT}+${X}+${Y}" > "$OUT/$1.rgb"
  convert -size "${WIDTH}x${HEIGHT}" -depth 8 "rgb:$OUT/$1.rgb" "$OUT/$1.png" 2>/dev/null
  [ -n "${KEEP_SHOTS:-}" ] && cp "$OUT/$1.png" "$KEEP_SHOTS/"
  return 0
}
