# Sourced by the window benchmarks, under the X server xvfb-run started: a fresh home for
# Drav, the terminal comparators started the same way, and CPU figures from /proc.

# CPU ticks (user + system) of a process, with those of its children it has waited for (a
# probe's short-lived helpers count for the window that started them).
cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | awk '{print $12 + $13 + $14 + $15}'; }
# The same without the children: for a window that starts each command as its own child
# (Drav), the waited-for children include the command itself.
own_cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | awk '{print $12 + $13}'; }
TICKS=$(getconf CLK_TCK)
secs() { awk -v t="$1" -v k="$TICKS" 'BEGIN { printf "%.3f", t / k }'; }

# A first-start home: nothing saved, the terminal pane first when $1 is "terminal".
bench_home() {
  BENCH_HOME=$(mktemp -d)
  export HOME=$BENCH_HOME XDG_DATA_HOME=$BENCH_HOME/.local/share XDG_CONFIG_HOME=$BENCH_HOME/.config
  unset APPDATA
  mkdir -p "$HOME/.drav" "$HOME/work" "$XDG_DATA_HOME"
  [ "${1:-}" = terminal ] && printf '%s' '{"agent_first":false}' > "$HOME/.drav/settings.json"
  cd "$HOME/work" || exit 1
}

# Waits until the process spends under 2 ticks in a second, for at most $2 seconds; prints the
# seconds it took.
wait_settled() {
  local pid=$1 limit=$2 waited=0 a b
  a=$(cpu_ticks "$pid")
  while [ $waited -lt "$limit" ]; do
    sleep 1
    waited=$((waited + 1))
    b=$(cpu_ticks "$pid")
    [ $((b - a)) -lt 2 ] && [ $waited -ge 3 ] && break
    a=$b
  done
  echo $waited
}

# The id of the first window named like $1 (a pattern), waiting up to 30 s.
window_of() {
  local w=""
  for _ in $(seq 1 300); do
    w=$(xdotool search --name "$1" 2>/dev/null | head -1)
    [ -n "$w" ] && break
    sleep 0.1
  done
  echo "$w"
}

# Starts openbox ($WM) and waits (up to 30 s) until it owns the screen: a window mapped before
# that is taken over later and loses the keyboard focus. 1 if it never does.
start_wm() {
  openbox >/dev/null 2>&1 & WM=$!
  for _ in $(seq 1 300); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.1
  done
  return 1
}

# The monotonic clock in microseconds: the clock of the window's frame log (DRAV_FRAME_LOG).
mono_us() { /usr/bin/python3 -c 'import time; print(time.monotonic_ns() // 1000)'; }

cleanup_bench() {
  for p in "$@"; do kill "$p" 2>/dev/null; done
  sleep 0.3
  for p in "$@"; do kill -9 "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$BENCH_HOME"
}
