#!/bin/bash
# The team-shared mirror in the real window: the start-up refresh of a signed-in Drav asks the
# fake relay for the team's items and writes the mirror; MIRROR is the file it should write.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/../../support/start_drav.sh"
start_drav "$DRAV" "$OUT" '{}'
for _ in $(seq 1 300); do [ -s "$MIRROR" ] && break; sleep 0.2; done
[ -s "$MIRROR" ] && echo "mirror=yes" || echo "mirror=no"
# The window keeps drawing meanwhile: its process is still there.
kill -0 $PID 2>/dev/null && echo "running=yes"
import -window root "$OUT/team-shared.png" 2>/dev/null
kill $PID 2>/dev/null
wait $PID 2>/dev/null
kill $WM 2>/dev/null
echo "done=yes"
