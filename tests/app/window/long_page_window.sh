#!/bin/bash
# Long lists in the real window: Settings → Connectors with 2,000 servers in mcp.json and the
# explorer on a work folder of 20,000 files, each shot as the user opens it; then the same with
# only the rows that fit in view (40 files, 8 servers), whose pixels the long lists must show
# the same (scroll bars aside). Prints key=value lines: explorer_diff= and connectors_diff=
# count the pixels that differ.
set -u
DRAV=$1
OUT=$2
conf="${APPDATA:+$APPDATA/drav/config}"
conf="${conf:-$HOME/.drav}"
mkdir -p "$conf" "$HOME/work"
# fill FILES SERVERS: the work folder holds f00000.txt … and mcp.json srv0000 … (node), written
# short so 2,000 stay within the 64 KB a server list may hold.
fill() {
  python3 - "$HOME/work" "$conf/mcp.json" "$1" "$2" <<'PY'
import json, os, sys
work, mcp, files, servers = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
for name in os.listdir(work):
    if name.startswith("f") and int(name[1:6]) >= files:
        os.remove(os.path.join(work, name))
for i in range(files):
    p = os.path.join(work, f"f{i:05d}.txt")
    if not os.path.exists(p):
        open(p, "w").close()
json.dump({"servers": {f"srv{i:04d}": {"command": "node"} for i in range(servers)}}, open(mcp, "w"),
          separators=(",", ":"))
PY
}
# The explorer sits right of the tab sidebar, 250 to 540 across, its root row 67 below the
# window's top (filled 42 42 42), its first file's row under it; its rows, left of its scroll
# bar.
explorer_shown() {
  local n
  read -r n _ <<<"$(xpixels count "250x16+$((X + 265))+$((Y + 71))" 42 42 42)"
  [ "${n:-0}" -gt 1500 ] || return 1
  # The listing is in once the first file's name shows in the row under the root's.
  read -r n _ <<<"$(xpixels range "200x20+$((X + 300))+$((Y + 93))" 110 255 110 255 110 255)"
  [ "${n:-0}" -gt 10 ]
}
# shots TAG: opens Settings → Connectors and shoots its cards, closes it, then opens the
# explorer and shoots its rows.
shots() {
  eval "$(xdotool getwindowgeometry --shell "$win")"
  open_settings_window
  # Account is selected; Connectors is five rows of 31 below Appearance, 154 under Account.
  click $((rx0 + 40)) $((ry0 - 1 + 154 + 5 * 31 + 15))
  xdotool mousemove $((rx1 + 10)) $((Y + HEIGHT - 20))
  # The cards right of the page list, left of the page's scroll bar; the first card's outline
  # (49 49 49) shows under the page's headings once the server list is read.
  local cards="$((X + WIDTH - 48 - rx1 - 30))x$((HEIGHT - 60))+$((rx1 + 30))+$((Y + 40))"
  await 60 '[ "$(find_colour_at 49 49 49 $((rx1 + 40)) $((Y + 300)))" != none ]' || echo "cards_$1=no"
  wait_settled "$cards" 3 >/dev/null
  "$TOOLS/xpixels" rgb "$cards" >"$OUT/connectors-$1.rgb"
  [ -n "${KEEP_SHOTS:-}" ] && import -window root "$KEEP_SHOTS/long-connectors-$1.png" 2>/dev/null
  # The page's close button, 24 in from the window's right edge and 59 down; then the prompt.
  click $((X + WIDTH - 24)) $((Y + 59))
  await 30 '[ "$(find_colour_at 2 38 251 $X $((Y + 40)))" = none ]' || echo "settings_closed_$1=no"
  click $((X + WIDTH / 2)) $((Y + HEIGHT - 48))
  xdotool type --delay 40 '/explorer'
  xdotool key Return
  await 60 explorer_shown || echo "explorer_$1=no"
  # Off every row, so no hover wash.
  xdotool mousemove $((X + 700)) $((Y + 200))
  local rows="270x$((HEIGHT - 100))+$((X + 255))+$((Y + 67))"
  wait_settled "$rows" 3 >/dev/null
  "$TOOLS/xpixels" rgb "$rows" >"$OUT/explorer-$1.rgb"
  [ -n "${KEEP_SHOTS:-}" ] && import -window root "$KEEP_SHOTS/long-explorer-$1.png" 2>/dev/null
  stop_drav
}
fill 20000 2000
. "$(dirname "$0")/../settings_view/settings_common.sh"
shots long
fill 40 8
start_drav "$DRAV" "$OUT" '{"agent_first":false}'
shots short
for part in explorer connectors; do
  python3 - "$OUT/$part-long.rgb" "$OUT/$part-short.rgb" "$part" <<'PY'
import sys
a, b = open(sys.argv[1], 'rb').read(), open(sys.argv[2], 'rb').read()
diff = sum(1 for i in range(0, min(len(a), len(b)), 3) if a[i:i + 3] != b[i:i + 3])
print(f"{sys.argv[3]}_bytes={len(a)},{len(b)}")
print(f"{sys.argv[3]}_diff={diff}")
PY
done
echo "done=yes"
