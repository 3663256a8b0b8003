# Sourced by shell tests. start_fake_relay SRC SCENARIO DIR: starts tests/relay/fake_relay.py
# with that scenario (a file name under tests/relay/scenarios), its log in DIR/relay.jsonl;
# sets RELAY (its process) and PORT once it listens, else exits 1.
start_fake_relay() {
  /usr/bin/python3 "$1/tests/relay/fake_relay.py" --scenario "$1/tests/relay/scenarios/$2" \
    --log "$3/relay.jsonl" > "$3/port" &
  RELAY=$!
  i=0
  while ! grep -q listening "$3/port" 2>/dev/null; do
    i=$((i + 1)); [ $i -gt 300 ] && { echo "fake relay did not start"; exit 1; }
    sleep 0.1
  done
  PORT=$(awk '{print $2}' "$3/port")
}
