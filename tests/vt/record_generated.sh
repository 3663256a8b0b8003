#!/usr/bin/env bash
# Generates a seeded set of streams with the alternate screen and SU/SD and records what
# tmux shows for each (the bytes replayed with cat into an 80x24 window).
#   tests/vt/record_generated.sh [count] [seed]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out="$here/../fixtures/vt/generated"
count=${1:-40}
seed=${2:-1}
sock="drav-gen-$$"
trap 'tmux -L "$sock" kill-server 2>/dev/null || true' EXIT
rm -rf "$out"
/usr/bin/python3 "$here/gen_streams.py" --seed "$seed" --count "$count" --out "$out" --alt
tmux -L "$sock" -f /dev/null new-session -d -s keep -x 80 -y 24 "sleep 600"
tmux -L "$sock" set-option -g status off
for f in "$out"/*.bin; do
  name=$(basename "$f" .bin)
  tmux -L "$sock" new-session -d -s "$name" -x 80 -y 24 -e TERM=xterm-256color -e LANG=C.UTF-8 \
    "stty -onlcr; sleep 0.3; cat '$f'; sleep 60"
done
sleep 3
for f in "$out"/*.bin; do
  name=$(basename "$f" .bin)
  tmux -L "$sock" capture-pane -p -t "$name" | sed -e 's/[[:space:]]*$//' \
    | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' > "$out/$name.txt"
done
echo "recorded $count streams into $out"
