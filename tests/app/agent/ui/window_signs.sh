# Sourced by the agent pane's window scripts, after start_drav.sh: waits that only read the
# screen, so each key or click is sent once, after the sign that the window is ready for it.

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
