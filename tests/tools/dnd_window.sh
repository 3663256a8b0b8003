#!/usr/bin/env bash
# dnd_window.sh DND_WINDOW XDND_SOURCE PNG_PROBE OUT_DIR
# The window as a new user meets it under Xvfb and openbox: Ctrl+V with only an image on the
# clipboard in an agent pane and in a terminal pane, and three files dragged over a terminal
# pane, shot while they hover, then dropped.
set -euo pipefail
win=$1 source=$2 probe=$3 out=$4
if [ -z "${DND_UNDER_XVFB:-}" ]; then
  exec xvfb-run -a -n $((200 + $$ % 700)) -s '-screen 0 1100x740x24' env DND_UNDER_XVFB=1 bash "$0" "$@"
fi
mkdir -p "$out"
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"
if command -v openbox >/dev/null; then openbox >/dev/null 2>&1 & pids+=($!); fi

# wait_for FILE TEXT: polls FILE until it holds a line starting with TEXT (60 s).
wait_for() {
  for _ in $(seq 600); do
    if [ -f "$1" ] && grep -qF -- "$2" "$1"; then return 0; fi
    sleep 0.1
  done
  echo "never saw \"$2\" in $1:"; cat "$1" 2>/dev/null || true; exit 1
}
# start_window STATE [options...]: starts the window and sets $wid to its X window.
start_window() {
  local state=$1; shift
  "$win" --state "$state" "$@" & winpid=$!
  pids+=($winpid)
  wait_for "$state" "hovered 0"
  wid=$(xdotool search --sync --name '^Drav dnd$' | head -1)
  xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus --sync "$wid"
}
stop_window() { kill "$winpid"; wait "$winpid" 2>/dev/null || true; }

# A small PNG, the only format on the clipboard.
python3 - "$work/shot.png" <<'PY'
import struct, sys, zlib
w, h = 8, 6
raw = b"".join(b"\0" + bytes((200, 40, 40)) * w for _ in range(h))
def chunk(t, d): return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) + \
      chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY
xclip -selection clipboard -t image/png -i "$work/shot.png" & pids+=($!)
for _ in $(seq 100); do xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -q image/png && break; sleep 0.1; done
targets=$(xclip -selection clipboard -t TARGETS -o | grep -v '^TARGETS$' | tr '\n' ' ')
[ "$targets" = "image/png " ] || { echo "clipboard offers: $targets"; exit 1; }

# Agent pane: the image becomes an attachment.
start_window "$work/agent.state" --agent
xdotool key --clearmodifiers ctrl+v
wait_for "$work/agent.state" "attachment screenshot.png"
stop_window

# Terminal pane: the failure is told on the pane.
start_window "$work/term.state" --notice-shot "$out/paste-failed.png"
xdotool key --clearmodifiers ctrl+v
wait_for "$work/term.state" "notice Paste failed — the clipboard could not be read ("
grep -qF "(requested format is not available)" "$work/term.state" || { cat "$work/term.state"; exit 1; }
if grep -q '^window ' "$work/term.state"; then echo "the failure went to the window notice"; exit 1; fi
# Pointer moves give the frames, one of which is shot while the notice shows.
for i in $(seq 40); do
  grep -q '^notice-shot' "$work/term.state" && break
  xdotool mousemove --window "$wid" $((400 + i % 2)) 300; sleep 0.05
done
wait_for "$work/term.state" "notice-shot"
stop_window

# Three files hover over a terminal pane, then drop.
mkdir -p "$work/files"
files=("$work/files/one.txt" "$work/files/two words.txt" "$work/files/three.log")
for f in "${files[@]}"; do echo x >"$f"; done
start_window "$work/drag.state" --shot "$out/hover.png"
"$source" --window "$wid" --hover-until "$work/drop-now" "${files[@]}" >"$work/source.out" & src=$!
pids+=($src)
wait_for "$work/drag.state" "hovered 3"
wait_for "$work/drag.state" "shot"
# The overlay's accent frame, 28 points in from the left edge, half way down.
px=$("$probe" "$out/hover.png" 28 340)
read -r r g b _ <<<"$px"
[ "$b" -gt $((r + 60)) ] || { echo "no accent frame at (28, 340): $px"; exit 1; }
touch "$work/drop-now"
wait "$src" || { echo "the drag source failed:"; cat "$work/source.out"; exit 1; }
grep -q finished "$work/source.out"
wait_for "$work/drag.state" "prompt $work/files/one.txt '$work/files/two words.txt' $work/files/three.log"
wait_for "$work/drag.state" "hovered 0"
stop_window
echo "ok: paste and drag in the window"
