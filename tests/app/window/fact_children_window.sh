#!/bin/bash
# The window's environment probe, its commands and its pane's shell, against the fake relay
# (RELAY_LOG). Prints key=value lines.
# MODE=probe: a fake pip ($PIDS, two pids: the script and its sleep) is first on the login
# shell's PATH; once the probe runs it (and, with CMD_PIDS, once the turn's command, approved with
# Enter, has written its two pids there too), the window ends as END says ("close": its close
# button, "term": SIGTERM, "kill": SIGKILL, "segv": SIGSEGV). Prints left= (those processes still
# running 2 s later).
# MODE=race: RACES times, drav starts without a window manager and gets SIGTERM as soon as the
# fake pip has written its first pid; prints races= (the windows that got it) and left= (every
# fake's process still running 2 s after its window ended).
# MODE=command: the turn's command is approved with Enter; prints exit_code= as the command's
# block reported it to the relay.
# MODE=shell: Escape leads to the terminal's prompt (its fill, 30 30 30, in more than 60 rows of
# the middle column), where a line writes the pane's shell's SigIgn and SigBlk (shell_sig=).
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
running() { [ -r "/proc/$1/stat" ] && [ "$(sed 's/.*) \(.\).*/\1/' "/proc/$1/stat")" != Z ]; }
# still_running FILE...: the pids in the files still running 2 s from now (at once when none is).
still_running() {
  local end=$((SECONDS + 2)) left p
  while :; do
    left=""
    for p in $(cat "$@" 2>/dev/null); do running "$p" && left="$left $p"; done
    [ -z "$left" ] || [ "$SECONDS" -gt "$end" ] && break
    sleep 0.05
  done
  echo "${left# }"
}
if [ "$MODE" = race ]; then
  drav_settings '{}'
  cd "$HOME/work" || exit 1
  races=0 left=""
  for _ in $(seq 1 "$RACES"); do
    rm -f "$PIDS"
    "$DRAV" >>"$OUT/drav.log" 2>&1 &
    PID=$!
    for _ in $(seq 1 3000); do [ -s "$PIDS" ] && break; sleep 0.01; done
    [ -s "$PIDS" ] && races=$((races + 1))
    kill -TERM "$PID"
    wait "$PID"
    left="$left $(still_running "$PIDS")"
    for p in $(cat "$PIDS" 2>/dev/null); do kill -9 "$p" 2>/dev/null; done
  done
  echo "races=$races"
  echo "left=$(echo $left)"
  exit 0
fi
start_drav "$DRAV" "$OUT" '{}'
eval "$(xdotool getwindowgeometry --shell "$win")"
wait_prompt_box || echo "prompt_box=no"
case "$MODE" in
probe)
  send_prompt
  for _ in $(seq 1 600); do [ "$(wc -l <"$PIDS" 2>/dev/null)" -ge 2 ] 2>/dev/null && break; sleep 0.05; done
  echo "pip_started=$(wc -l <"$PIDS" 2>/dev/null || echo 0)"
  files=$PIDS
  if [ -n "${CMD_PIDS:-}" ]; then
    approve_card
    for _ in $(seq 1 600); do [ "$(wc -l <"$CMD_PIDS" 2>/dev/null)" -ge 2 ] 2>/dev/null && break; sleep 0.05; done
    echo "command_started=$(wc -l <"$CMD_PIDS" 2>/dev/null || echo 0)"
    files="$PIDS $CMD_PIDS"
  fi
  case "$END" in
  kill) kill -9 "$PID" ;;
  segv) kill -SEGV "$PID" ;;
  term) kill -TERM "$PID" ;;
  close) close_by_button ;;
  esac
  wait_until '! kill -0 $PID 2>/dev/null' 200
  # shellcheck disable=SC2086
  echo "left=$(still_running $files)"
  for p in $(cat $files); do kill -9 "$p" 2>/dev/null; done
  ;;
command)
  send_prompt
  approve_command
  echo "exit_code=$(grep -o 'exit_code=[0-9-]*' "$RELAY_LOG" | head -1 | cut -d= -f2)"
  ;;
shell)
  xdotool key Escape
  px=$((X + WIDTH / 2))
  wait_until '[ "$(xpixels count "1x${HEIGHT}+${px}+${Y}" 30 30 30 | cut -d" " -f1)" -gt 60 ]' 600 ||
    echo "terminal_prompt=no"
  xdotool type --delay 15 "grep -E '^Sig(Ign|Blk)' /proc/\$\$/status > ~/shell.sig"
  sleep 0.2
  xdotool key Return
  wait_until '[ -s "$HOME/shell.sig" ]' 600
  echo "shell_sig=$(tr -s '\t\n' ' ' <"$HOME/shell.sig" 2>/dev/null)"
  ;;
esac
stop_drav
