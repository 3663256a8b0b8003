# Allocations and CPU time of an idle window, the default first window of Drav (an agent pane)
# beside xterm, both under the same LD_PRELOAD counter on one X server. Each settles first; the
# counter's window opens and closes through a FIFO, which, unlike a signal, wakes no wait of
# the program's own. MODE:
#   relay      Drav's relay is the loopback fake, which answers its health probe as a reachable
#              relay does; measured 30 s after settling.
#   noroute    the built-in relay address with no network at all (a network namespace of its
#              own with nothing but loopback, as on a train);
#   deadroute  the built-in relay address on a network that leads nowhere (a namespace with an
#              interface, an address and a default route, and nothing answering: a network
#              without the relay). Its traffic stays inside the namespace.
# Offline, the health probe tries sixteen more times, 2 s apart, before the relay shows as
# offline; the window is measured for 20 s after the first failed try (while the tries run) and
# again for 20 s once they are over.
# Usage: bash idle_alloc.sh DRAV_BINARY COUNTER_LIBRARY SOURCE_DIR [MODE]
. "$(dirname "$0")/x_terminals.sh"
DRAV=$1
COUNTER=$2
SRC=$3
MODE=${4:-relay}
bench_home
R=
D=
X=
NET=()
label=", $MODE"
# Any early end still prints the case's verdict, so a bench whose peer never started reads as
# missed rather than saying nothing.
verdict_printed=
print_target() {
  echo "idle_alloc target 0 allocations and 0 ticks for the default first window$1: $2"
  verdict_printed=1
}
trap '[ -n "$verdict_printed" ] || print_target "$label" missed; cleanup_bench $D $X $R' EXIT
give_up() {
  echo "idle_alloc ($MODE): $1"
  print_target "$label" missed
  exit 1
}

# The X server's socket is a file, which a network namespace leaves reachable.
NETSETUP='ip link add d0 type dummy 2>/dev/null || { ip link add d0 type veth peer name d1 && ip link set d1 addrgenmode none && ip link set d1 up; } || exit 1
ip link set d0 addrgenmode none && ip addr add 10.200.0.2/24 dev d0 && ip link set d0 up && ip route add default via 10.200.0.1 || exit 1'
case $MODE in
  relay)
    . "$SRC/tests/support/fake_relay.sh"
    # start_fake_relay exits when the relay does not come up; the trap above prints "missed".
    start_fake_relay "$SRC" idle_health.json "$BENCH_HOME"
    R=$RELAY
    export DRAV_RELAY_URL="http://127.0.0.1:$PORT"
    ;;
  noroute)
    unset DRAV_RELAY_URL
    unshare -rn true 2>/dev/null || give_up "no network namespace here (unshare -rn failed)"
    NET=(unshare -rn)
    ;;
  deadroute)
    unset DRAV_RELAY_URL
    unshare -rn sh -c "$NETSETUP" 2>/dev/null || give_up "no namespace with a dead route here (unshare -rn, ip link add)"
    NET=(unshare -rn sh -c "$NETSETUP"' && exec "$0" "$@"')
    ;;
  *) give_up "unknown mode" ;;
esac
mkfifo "$BENCH_HOME/drav.ctl" "$BENCH_HOME/xterm.ctl"
# The counter is loaded past unshare, which refuses a new user namespace to a process with
# threads (the counter's own); each exec keeps the process id.
FRAMES=$BENCH_HOME/frames.log
"${NET[@]}" env LD_PRELOAD="$COUNTER" ALLOC_COUNT_CONTROL="$BENCH_HOME/drav.ctl" ALLOC_COUNT_OUT="$BENCH_HOME/drav.count" \
  DRAV_FRAME_LOG="$FRAMES" "$DRAV" >/dev/null 2>&1 & D=$!
# xterm asks nothing of the network, and cannot hand its terminal to a user of its own there.
env LD_PRELOAD="$COUNTER" ALLOC_COUNT_CONTROL="$BENCH_HOME/xterm.ctl" ALLOC_COUNT_OUT="$BENCH_HOME/xterm.count" \
  xterm -T bench-xterm & X=$!
for name in '^Drav$' bench-xterm; do
  [ -n "$(window_of "$name")" ] || give_up "no window for $name"
done
shown=$SECONDS
settle=$(wait_settled $D 60)
sleep 2
# The prompt's caret blinks for 10 s after the last input (here the start), a frame at each
# blink; the window is left alone only after that. The first health try began with the first
# frame and has failed by then (a try waits at most 10 s, its name look-up included).
while [ $((SECONDS - shown)) -lt 12 ]; do sleep 1; done
# A write blocks until the counter's thread reads; a process that died leaves no reader.
steer() { timeout 5 sh -c "printf $1 > '$BENCH_HOME/drav.ctl'; printf $1 > '$BENCH_HOME/xterm.ctl'"; }
count() { awk '{print $2}' "$1" 2>/dev/null || echo '?'; }
# Each frame may start the workers that gather the folder's context again (every 3 s while
# frames come): the last of them ends first, seen as a second without a tick.
quiet_second() {
  for _ in $(seq 1 "$1"); do
    a=$(cpu_ticks $D); sleep 1; b=$(cpu_ticks $D)
    [ "$a" = "$b" ] && break
  done
}
# The pane's folder probe runs once more 3 s after the last frame, in a frame of its own (a
# probe costs no tick when it is quick, so the ticks alone do not show it): the window is at
# rest once 4 s have passed since its last frame ended, on the frame log's clock.
at_rest() {
  local end=$((SECONDS + $1)) last
  while [ $SECONDS -lt $end ]; do
    last=$(tail -n 1 "$FRAMES" 2>/dev/null | awk '{print $2}')
    [ -n "$last" ] || give_up "the window wrote no frame log"
    [ $(($(mono_us) - last)) -ge 4000000 ] && return 0
    sleep 0.5
  done
}
# measure SECONDS WHEN LABEL: counts over SECONDS, prints the figures and the target's verdict.
all=met
measure() {
  steer 1
  d0=$(cpu_ticks $D); x0=$(cpu_ticks $X)
  sleep "$1"
  d1=$(cpu_ticks $D); x1=$(cpu_ticks $X)
  steer 2
  sleep 0.5
  dn=$(count "$BENCH_HOME/drav.count"); xn=$(count "$BENCH_HOME/xterm.count")
  echo "idle_alloc$label, over $1 s $2: drav $dn allocations, $((d1 - d0)) ticks; xterm $xn allocations, $((x1 - x0)) ticks"
  v=missed
  [ "$dn" = 0 ] && [ -n "$d1" ] && [ $((d1 - d0)) -eq 0 ] && v=met
  [ $v = met ] || all=missed
  print_target "$3" $v
}
if [ "$MODE" = relay ]; then
  # The fake relay's log shows the probe's request: without it the case measured no relay.
  grep -q '/health' "$BENCH_HOME/relay.jsonl" 2>/dev/null || give_up "the fake relay was never asked for /health"
  at_rest 30
  quiet_second 30
  measure 30 "after settling ($settle s)" "$label"
else
  at_rest 15
  quiet_second 5
  measure 20 "after the first failed health try, while the probe still tries" "$label, while the probe tries"
  # Sixteen tries 2 s apart after the first: over by 45 s after the window showed.
  while [ $((SECONDS - shown)) -lt 46 ]; do sleep 1; done
  at_rest 30
  quiet_second 30
  measure 20 "once the probe's tries are over" "$label, after the probe's tries"
fi
[ "$all" = met ]
