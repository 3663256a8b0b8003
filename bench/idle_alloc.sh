# Allocations and CPU time of an idle window over 30 s, the default first window of Drav (an
# agent pane) beside xterm, both under the same LD_PRELOAD counter on one X server. Each
# settles first; the counter's window opens and closes through a FIFO, which, unlike a
# signal, wakes no wait of the program's own. MODE "relay": Drav's relay is the loopback fake,
# which answers its health probe as a reachable relay does. MODE "offline": the built-in relay
# address with no network at all (Drav in a network namespace of its own, so the name lookup
# fails as on a train); the window is measured while the health probe's sixteen tries, 2 s
# apart, run, and again once they are over and the relay shows as offline.
# Usage: bash idle_alloc.sh DRAV_BINARY COUNTER_LIBRARY SOURCE_DIR [MODE]
. "$(dirname "$0")/x_terminals.sh"
DRAV=$1
COUNTER=$2
SRC=$3
MODE=${4:-relay}
bench_home
R=
NET=()
if [ "$MODE" = offline ]; then
  unset DRAV_RELAY_URL
  # The X server's socket is a file, which a network namespace leaves reachable.
  if ! unshare -rn true 2>/dev/null; then
    echo "idle_alloc ($MODE): no network namespace here (unshare -rn failed)"
    echo "idle_alloc target 0 allocations and 0 ticks for the default first window, offline: missed"
    rm -rf "$BENCH_HOME"
    exit 1
  fi
  NET=(unshare -rn)
else
  python3 "$SRC/tests/relay/fake_relay.py" --scenario "$SRC/tests/relay/scenarios/idle_health.json" \
    --log "$BENCH_HOME/relay.log" >"$BENCH_HOME/relay.out" 2>&1 & R=$!
  for _ in $(seq 1 100); do grep -q listening "$BENCH_HOME/relay.out" 2>/dev/null && break; sleep 0.05; done
  export DRAV_RELAY_URL="http://127.0.0.1:$(awk '/listening/ {print $2}' "$BENCH_HOME/relay.out")"
fi
mkfifo "$BENCH_HOME/drav.ctl" "$BENCH_HOME/xterm.ctl"
# The counter is loaded past unshare, which refuses a new user namespace to a process with
# threads (the counter's own); each exec keeps the process id.
"${NET[@]}" env LD_PRELOAD="$COUNTER" ALLOC_COUNT_CONTROL="$BENCH_HOME/drav.ctl" ALLOC_COUNT_OUT="$BENCH_HOME/drav.count" \
  "$DRAV" >/dev/null 2>&1 & D=$!
# xterm asks nothing of the network, and cannot hand its terminal to a user of its own there.
env LD_PRELOAD="$COUNTER" ALLOC_COUNT_CONTROL="$BENCH_HOME/xterm.ctl" ALLOC_COUNT_OUT="$BENCH_HOME/xterm.count" \
  xterm -T bench-xterm & X=$!
for name in '^Drav$' bench-xterm; do
  [ -n "$(window_of "$name")" ] || echo "idle_alloc: no window for $name"
done
shown=$SECONDS
settle=$(wait_settled $D 60)
sleep 2
# The prompt's caret blinks for 10 s after the last input (here the start), a frame at each
# blink; the window is left alone only after that.
while [ $((SECONDS - shown)) -lt 12 ]; do sleep 1; done
# A write blocks until the counter's thread reads; a process that died leaves no reader.
steer() { timeout 5 sh -c "printf $1 > '$BENCH_HOME/drav.ctl'; printf $1 > '$BENCH_HOME/xterm.ctl'"; }
count() { awk '{print $2}' "$1" 2>/dev/null || echo '?'; }
# Offline, the health probe asks sixteen more times, 2 s apart, before the relay shows offline.
# The window a user sees first is the one while those tries run: measured from the caret's
# last blink to just before the last try, then again once the relay shows offline.
during=met
if [ "$MODE" = offline ]; then
  for _ in $(seq 1 5); do
    a=$(cpu_ticks $D); sleep 1; b=$(cpu_ticks $D)
    [ "$a" = "$b" ] && break
  done
  t0=$SECONDS
  steer 1
  d0=$(cpu_ticks $D); x0=$(cpu_ticks $X)
  while [ $((SECONDS - shown)) -lt 31 ]; do sleep 0.2; done
  d1=$(cpu_ticks $D); x1=$(cpu_ticks $X)
  steer 2
  sleep 0.5
  dn=$(count "$BENCH_HOME/drav.count"); xn=$(count "$BENCH_HOME/xterm.count")
  echo "idle_alloc, offline, over $((SECONDS - t0)) s while the health probe still tries:" \
    "drav $dn allocations, $((d1 - d0)) ticks; xterm $xn allocations, $((x1 - x0)) ticks"
  [ "$dn" = 0 ] && [ $((d1 - d0)) -eq 0 ] || during=missed
  echo "idle_alloc target 0 allocations and 0 ticks for the default first window, offline while the probe tries: $during"
  while [ $((SECONDS - shown)) -lt 36 ]; do sleep 1; done
fi
# Each frame may start the workers that gather the folder's context again (every 5 s while
# frames come): the last blink's workers end first, seen as a second without a tick.
for _ in $(seq 1 30); do
  a=$(cpu_ticks $D); sleep 1; b=$(cpu_ticks $D)
  [ "$a" = "$b" ] && break
done
steer 1
d0=$(cpu_ticks $D); x0=$(cpu_ticks $X)
sleep 30
d1=$(cpu_ticks $D); x1=$(cpu_ticks $X)
steer 2
sleep 0.5
dn=$(count "$BENCH_HOME/drav.count"); xn=$(count "$BENCH_HOME/xterm.count")
label=""
[ "$MODE" = offline ] && label=", offline after the probe's tries"
echo "idle_alloc$label over 30 s after settling ($settle s): drav $dn allocations, $((d1 - d0)) ticks;" \
  "xterm $xn allocations, $((x1 - x0)) ticks"
verdict=missed
[ "$dn" = 0 ] && [ $((d1 - d0)) -eq 0 ] && verdict=met
echo "idle_alloc target 0 allocations and 0 ticks for the default first window$label: $verdict"
cleanup_bench $D $X $R
[ "$verdict" = met ] && [ "$during" = met ]
