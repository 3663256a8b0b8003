#!/bin/bash
# Opens the Library page, then adds a skill folder on disk behind the page's back and waits for
# a new switch to show in the page, which only the cache's background rescan can bring. The
# window draws only when something happens, so the pointer moves a little between looks.
# Prints key=value lines.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/settings_common.sh"
. "$(dirname "$0")/library_common.sh"
open_library
# Switches that are on have the green track (180, 250, 114), found as runs either side of the
# knob; the built-in skill is on.
count_on() {
  local b
  b=$(boxes 180 250 114 $((X + WIDTH - 300)) $((X + WIDTH - 20)) $((Y + 40)) 12)
  [ "$b" = none ] && echo 0 || wc -w <<<"$b"
}
before=0
for _ in $(seq 1 150); do
  before=$(count_on)
  [ "$before" -ge 1 ] && break
  sleep 0.2
done
sleep 1
before=$(count_on)
echo "before=$before"
# Made beside the library and moved in whole, so no scan sees half a skill.
mkdir -p "$conf/skills"
tmp=$(mktemp -d "$conf/.gamma.XXXXXX")
printf -- '---\nname: gamma\ndescription: The gamma steps.\n---\n\nStep one.\n' >"$tmp/SKILL.md"
mv "$tmp" "$conf/skills/gamma"
after=$before
for i in $(seq 1 150); do
  sleep 0.2
  xdotool mousemove $((X + WIDTH / 2 + i % 2 * 3)) $((Y + HEIGHT - 60))
  sleep 0.1
  after=$(count_on)
  [ "$after" -gt "$before" ] && break
done
echo "after=$after"
cp "$OUT/screen.png" "$OUT/library_rescan.png"
kill $PID 2>/dev/null
for _ in $(seq 1 100); do kill -0 $PID 2>/dev/null || break; sleep 0.05; done
kill -9 $PID 2>/dev/null
kill $WM 2>/dev/null
