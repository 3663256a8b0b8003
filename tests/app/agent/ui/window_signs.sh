# Sourced by the agent pane's window scripts, after start_drav.sh and before start_drav: waits
# that only read the screen and the window's frame log, so each key or click is sent once,
# after the sign that the window is ready for it.

# The window logs a line per frame it runs here.
export DRAV_FRAME_LOG="${OUT:?}/frames.log"

# start_agent_window DRAV OUT: start_drav with the default settings; leaves the window's
# geometry in X, Y, WIDTH and HEIGHT, and again in WX, WY, WW and WH.
start_agent_window() {
  start_drav "$1" "$2" '{}'
  eval "$(xdotool getwindowgeometry --shell "$win")"
  WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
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

# now_us: the monotonic clock in microseconds, the one the frame log's times are read from.
now_us() { /usr/bin/python3 -c 'import time; print(time.monotonic_ns() // 1000)'; }

# frames_after T0 T1 MIN0 IDLE SECONDS: waits until the window has run two frames that began
# at or after T1 (now_us), or MIN0 or more that began at or after T0 and then none for IDLE
# seconds (an idle window with nothing left to draw); 1 if neither within SECONDS. The frame
# log's lines are "began ended presented" in microseconds.
frames_after() {
  python3 - "$DRAV_FRAME_LOG" "$@" <<'PY'
import sys, time
log, t0, t1, min0, idle, limit = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5]), float(sys.argv[6])
end = time.monotonic() + limit
while True:
    try:
        with open(log) as f:
            frames = [tuple(map(int, l.split()[:2])) for l in f if len(l.split()) >= 2]
    except OSError:
        frames = []
    if sum(1 for b, _ in frames if b >= t1) >= 2:
        sys.exit(0)
    since = [e for b, e in frames if b >= t0]
    last = max([e for _, e in frames], default=0)
    if len(since) >= min0 and time.monotonic_ns() // 1000 - last > idle * 1e6:
        sys.exit(0)
    if time.monotonic() > end:
        sys.exit(1)
    time.sleep(0.05)
PY
}

# settled SECONDS COMMAND: prints COMMAND's output once two runs of it agree with two of the
# window's frames between them (or three seconds with none, the window idle); the last one
# when they never agree within SECONDS. A window a loaded machine holds up reads the same twice
# without having settled: frames tell that apart.
settled() {
  local end=$((SECONDS + $1)) last now t
  last=$(eval "$2")
  while :; do
    t=$(now_us)
    frames_after "$t" "$t" 0 3 30
    now=$(eval "$2")
    [ "$now" = "$last" ] && break
    [ "$SECONDS" -ge "$end" ] && break
    last=$now
  done
  printf '%s\n' "$now"
}

# press_at X Y: moves the pointer there and, once the window has run the frames that took the
# move (two that began after it, or those it ran for it before it went idle), so its hover is
# where the pointer is as a control that shows on hover needs, presses and releases the button
# once.
press_at() {
  local t0 t1
  t0=$(now_us)
  xdotool mousemove --sync "$1" "$2"
  t1=$(now_us)
  frames_after "$t0" "$t1" 2 1 30 || echo "frames_after_move=no"
  press_here
}
