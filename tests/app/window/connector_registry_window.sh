#!/bin/bash
# The start-up refresh of the connector registry in the real program: once the window is up,
# the relay's list arrives in connectors-registry.json. RELAY_LOG is the fake relay's log.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{}'
conf="${APPDATA:+$APPDATA/drav/config}"
conf="${conf:-$HOME/.drav}"
for _ in $(seq 1 150); do [ -s "$conf/connectors-registry.json" ] && break; sleep 0.2; done
[ -s "$conf/connectors-registry.json" ] && echo "registry=yes" || echo "registry=no"
wait_for_relay '/v1/connectors' || echo "request=no"
kill "$PID" "$WM" 2>/dev/null
wait "$PID" 2>/dev/null
