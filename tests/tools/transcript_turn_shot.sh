#!/usr/bin/env bash
# transcript_turn_shot.sh UI_SHOT PNG_PROBE OUT_DIR THEME SRC
# One real turn against the fake relay (an answer, a tool call, a second answer), shot in the
# agent pane: the tool frame's fill must be there, between the two answers.
set -euo pipefail
shot=$1 probe=$2 dir=$3 theme=$4 src=$5
mkdir -p "$dir"
png="$dir/transcript-turn-$theme.png"
tmp=$(mktemp -d)
RELAY=
trap '[ -n "$RELAY" ] && kill "$RELAY" 2>/dev/null; wait 2>/dev/null; rm -rf "$tmp"' EXIT
. "$src/tests/support/fake_relay.sh"
start_fake_relay "$src" tool_then_answer.json "$tmp"
port=$PORT
mkdir -p "$tmp/work" "$tmp/home"
HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/data" XDG_CONFIG_HOME="$tmp/home/config" \
  DRAV_RELAY_URL="http://127.0.0.1:$port" DRAV_SUPPORT_LOG=off DRAV_TOKEN=t \
  xvfb-run -a -s '-screen 0 1280x900x24' "$shot" --scene transcript_turn --cwd "$tmp/work" --theme "$theme" \
  --size 1100x800 --frames 8 --out "$png" 2> "$tmp/err" || { cat "$tmp/err"; exit 1; }
cat "$tmp/err"
grep -q '"turn_start"\|turn_start' "$tmp/relay.jsonl" || { echo "the relay saw no turn"; exit 1; }
if [ "$theme" = light ]; then tool="233 234 237"; else tool="30 30 30"; fi
runs=$("$probe" "$png" --column 300 40 800 | awk -v c="$tool 255" '($3 " " $4 " " $5 " " $6) == c && $2 - $1 >= 20')
echo "tool frame at x=300: ${runs:-none}" | head -3
[ -n "$runs" ] || { echo "no tool frame fill ($tool) in the shot"; exit 1; }
echo "ok: the real turn's tool card is in the shot"
