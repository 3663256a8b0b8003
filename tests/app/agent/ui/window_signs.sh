# Sourced by the agent pane's window scripts, after start_drav.sh and before start_drav: waits
# that only read the screen and the window's frame log, so each key or click is sent once,
# after the sign that the window is ready for it.

# The window logs a line per frame it runs here.
export DRAV_FRAME_LOG="${OUT:?}/frames.log"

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

# steady SECONDS COMMAND: prints COMMAND's output once two runs of it 0.3 s apart agree (the
# last one when they never do within SECONDS).
steady() {
  local end=$((SECONDS + $1)) last now
  last=$(eval "$2")
  while :; do
    sleep 0.3
    now=$(eval "$2")
    [ "$now" = "$last" ] && break
    [ "$SECONDS" -ge "$end" ] && break
    last=$now
  done
  printf '%s\n' "$now"
}

# focus_window WINDOW: asks the window manager to give WINDOW the keyboard focus (asked again
# while it has not: a window manager may keep it on the window clicked last), and waits up to
# 30 s until it has it. Only the focus is asked for again; no key or click goes to the window.
focus_window() {
  local end=$((SECONDS + 30))
  while [ "$SECONDS" -lt "$end" ]; do
    timeout 5 xdotool windowactivate --sync "$1" >/dev/null 2>&1
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
    timeout 5 xdotool windowfocus --sync "$1" >/dev/null 2>&1
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
    sleep 0.2
  done
  return 1
}

# frames: how many frames the window has run so far.
frames() { local n; n=$(wc -l < "$DRAV_FRAME_LOG" 2>/dev/null); echo "${n:-0}"; }

# press_at X Y: moves the pointer there and, once the window has finished two frames that
# began after the move (its hover is where the pointer is, as a control that shows on hover
# needs), presses and releases the button once.
press_at() {
  local n px py
  read -r px py _ < <(xdotool getmouselocation | sed 's/x:\([0-9]*\) y:\([0-9]*\).*/\1 \2/')
  if [ "$px $py" != "$1 $2" ]; then
    xdotool mousemove "$1" "$2"
    n=$(frames)
    await 30 "[ \"\$(frames)\" -ge $((n + 3)) ]" || echo "frames_after_move=no"
  fi
  xdotool mousedown 1
  sleep 0.1
  xdotool mouseup 1
}
