#!/bin/sh
# One real turn through turn-cli against the fake relay: the events in their order and the
# turn's diagnostic line with its keys in order.
set -u
CLI="$1"; SRC="$2"
DIR=$(mktemp -d)
trap 'kill "$RELAY" 2>/dev/null; wait "$RELAY" 2>/dev/null; rm -rf "$DIR"' EXIT
RELAY=
. "$SRC/tests/support/fake_relay.sh"
start_fake_relay "$SRC" tool_then_complete.json "$DIR"
mkdir -p "$DIR/work" "$DIR/home"
HOME="$DIR/home" XDG_DATA_HOME="$DIR/home/data" DRAV_RELAY_URL="http://127.0.0.1:$PORT" DRAV_DEBUG_LOG="$DIR/log.jsonl" \
  DRAV_SUPPORT_LOG=off DRAV_TOKEN=t "$CLI" --cwd "$DIR/work" --prompt hi --events-out "$DIR/ev.jsonl" > /dev/null
rc=$?
[ $rc -eq 0 ] || { echo "turn-cli exited $rc"; cat "$DIR/ev.jsonl"; exit 1; }
got=$(sed 's/^{"event":"\([A-Za-z]*\)".*/\1/' "$DIR/ev.jsonl" | uniq | tr '\n' ' ')
# The second card is read_file's: "a" does not exist in the work folder.
want="RouterPicked AnswerText ToolStarted ToolFinished HistoryReplaced ToolStarted ToolFinished HistoryReplaced TurnCompleted "
[ "$got" = "$want" ] || { echo "events: $got"; exit 1; }
grep -q '^{"ending":"completed","event":"server_turn","frames_in":[0-9]*,"frames_out":[0-9]*,"legs":2,"max_silence_ms":[0-9]*,"pings":[0-9]*}$' "$DIR/log.jsonl" \
  || { echo "no server_turn line:"; cat "$DIR/log.jsonl"; exit 1; }
echo "1 passed, 0 failed"
