#!/bin/bash
# The X servers one ctest run shares: each an Xvfb (1280x800x24) with openbox on it, on a
# display number the server picks itself, so runs in other build folders never collide.
#   x_displays.sh start DIR COUNT   writes DIR/<i> (":N") once server i and its openbox are up
#   x_displays.sh stop DIR          stops what start left running
# A test takes one through DRAV_X_DISPLAY_FILE=DIR/<i>, and a lock on it while it runs.
set -u
cmd=$1 dir=$2

stop() {
  for pidfile in "$dir"/*.pids; do
    [ -e "$pidfile" ] || continue
    for pid in $(cat "$pidfile"); do kill -TERM -- "-$pid" 2>/dev/null; done
    for _ in $(seq 1 50); do
      alive=0
      for pid in $(cat "$pidfile"); do kill -0 -- "-$pid" 2>/dev/null && alive=1; done
      [ $alive = 0 ] && break
      sleep 0.1
    done
    for pid in $(cat "$pidfile"); do kill -KILL -- "-$pid" 2>/dev/null; done
    rm -f "$pidfile" "${pidfile%.pids}"
  done
}

# Starts server i; answers once it and its window manager take clients.
start_one() {
  local i=$1 fifo="$dir/$1.fd" display="" server wm
  rm -f "$fifo" && mkfifo "$fifo"
  # The server writes its number on fd 3 once it accepts connections. -noreset: a server whose
  # last client leaves resets, and drops a client connecting meanwhile (openbox, under a probe).
  setsid Xvfb -screen 0 1280x800x24 -nolisten tcp -noreset -displayfd 3 3>"$fifo" </dev/null >/dev/null 2>&1 &
  server=$!
  read -r -t 30 display <"$fifo"
  rm -f "$fifo"
  if [ -z "$display" ]; then
    echo "server $i: Xvfb did not start"
    kill -KILL -- "-$server" 2>/dev/null
    return 1
  fi
  echo "$server" >"$dir/$i.pids"
  # openbox can take long on a loaded machine, and is started again if it gave up.
  for _ in 1 2 3; do
    DISPLAY=":$display" setsid openbox </dev/null >/dev/null 2>&1 &
    wm=$!
    echo "$wm" >>"$dir/$i.pids"
    for _ in $(seq 1 900); do
      if DISPLAY=":$display" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
        echo ":$display" >"$dir/$i"
        echo "server $i: :$display with openbox"
        return 0
      fi
      kill -0 "$wm" 2>/dev/null || break
      sleep 0.1
    done
  done
  echo "server $i: openbox did not take :$display"
  return 1
}

case $cmd in
  start)
    count=$3
    mkdir -p "$dir"
    stop
    ok=0
    for i in $(seq 0 $((count - 1))); do start_one "$i" && ok=$((ok + 1)); done
    # Tests whose server did not come up start their own, as without this fixture.
    echo "$ok of $count shared X servers up"
    ;;
  stop)
    stop
    echo "shared X servers stopped"
    ;;
  *)
    echo "usage: x_displays.sh start DIR COUNT | stop DIR" >&2
    exit 2
    ;;
esac
