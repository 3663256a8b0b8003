#!/bin/bash
# The window's environment probe, its commands and its pane's shell, against the fake relay
# (RELAY_LOG). Prints key=value lines.
# MODE=probe: a fake pip ($PIDS, two pids: the script and its sleep) is first on the login
# shell's PATH; once the probe runs it, the window ends as END says ("close": its close button,
# "term": SIGTERM, "kill": SIGKILL). Prints left= (the fake's processes still running 2 s later:
# both, or for "kill" the probe's direct child only).
# MODE=command: the turn's command is approved with Enter; prints exit_code= as the command's
# block reported it to the relay.
# MODE=shell: Escape leads to the terminal's prompt (its fill, 30 30 30, in more than 60 rows of
# the middle column), where a line writes the pane's shell's SigIgn and SigBlk (shell_sig=).
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{}'
eval "$(xdotool getwindowgeometry --shell "$win")"
running() { [ -r "/proc/$1/stat" ] && [ "$(sed 's/.*) \(.\).*/\1/' "/proc/$1/stat")" != Z ]; }
wait_prompt_box || echo "prompt_box=no"
case "$MODE" in
probe)
  send_prompt
  for _ in $(seq 1 600); do [ "$(wc -l <"$PIDS" 2>/dev/null)" -ge 2 ] 2>/dev/null && break; sleep 0.05; done
  echo "pip_started=$(wc -l <"$PIDS" 2>/dev/null || echo 0)"
  case "$END" in
  kill) kill -9 "$PID" ;;
  term) kill -TERM "$PID" ;;
  close) close_by_button ;;
  esac
  wait_until '! kill -0 $PID 2>/dev/null' 200
  pids=$(cat "$PIDS")
  [ "$END" = kill ] && pids=$(head -1 "$PIDS")
  end=$((SECONDS + 2))
  while [ "$SECONDS" -le "$end" ]; do
    left=""
    for p in $pids; do running "$p" && left="$left $p"; done
    [ -z "$left" ] && break
    sleep 0.05
  done
  echo "left=${left# }"
  for p in $(cat "$PIDS"); do kill -9 "$p" 2>/dev/null; done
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
