# Sourced by the real-window scripts that load the machine while an input goes in: busy_on
# starts four busy loops on cores 0 and 1 (BUSY), busy_off ends them, and so does the script's
# exit.
BUSY=()
busy_on() {
  for _ in 1 2 3 4; do
    taskset -c 0,1 sh -c 'while :; do :; done' &
    BUSY+=($!)
  done
}
busy_off() {
  [ ${#BUSY[@]} -gt 0 ] && kill "${BUSY[@]}" 2>/dev/null
  BUSY=()
}
trap busy_off EXIT
