#!/usr/bin/env bash
# pane_shot.sh PANE_SHOT PNG_PROBE OUT_DIR SHOT
#   (SHOT: empty_dark, empty_light, nohelp_dark, ghost_dark, ghost_light, blocks_dark, blocks_light)
# Takes the shot and checks the pane fill and the prompt area at a few pixels; the block shots
# also check the themed red of an output span and the selected and failed cards' colours.
set -euo pipefail
shot=$1 probe=$2 dir=$3 name=$4
mkdir -p "$dir"
theme=${name##*_}
case $name in
  empty_*) flags=(--empty) ;;
  nohelp_*) flags=(--empty --no-help-block) ;;
  ghost_*) flags=(--ghost) ;;
  blocks_*) flags=(--blocks "$(dirname "${BASH_SOURCE[0]}")/../fixtures/blocks/ls-color.json") ;;
esac
png="$dir/pane-$name.png"
out=$(xvfb-run -a -n $((200 + $$ % 700)) -s '-screen 0 1280x800x24' "$shot" "${flags[@]}" --theme "$theme" --out "$png")
echo "$out"
pixel() { local m; m=$(grep "^mark $1 " <<<"$out") || { echo "no mark $1"; exit 1; }; "$probe" "$png" $(cut -d' ' -f3,4 <<<"$m"); }
check() { local got; got=$(pixel "$1"); [ "$got" = "$2" ] || { echo "$1: got $got, want $2"; exit 1; }; }
if [ "$theme" = light ]; then
  check pane_fill "245 245 246 255"; check prompt_area "216 217 220 255"
else
  check pane_fill "5 5 5 255"; check prompt_area "30 30 30 255"
fi
if [[ $name = blocks_* ]]; then
  m=$(grep "^mark prompt_area " <<<"$out"); mid=$(cut -d' ' -f3 <<<"$m"); out_h=$(( $(cut -d' ' -f4 <<<"$m") - 4 ))
  if [ "$theme" = light ]; then
    red="179 36 47" other_red="255 130 114" outline="219 221 227" sel_fill="255 255 255" fail_fill="253 236 236"
  else
    red="255 130 114" other_red="179 36 47" outline="33 33 33" sel_fill="17 17 17" fail_fill="28 16 16"
  fi
  # Right of the cards' left stripes and the failure badge only output glyphs can be red.
  near() { "$probe" "$png" --nearest $1 40 0 $((mid * 2)) "$out_h"; }
  got=$(near "$red"); d=${got##* }
  [ "$d" -le 16 ] || { echo "red span: nearest to $red is $got"; exit 1; }
  got=$(near "$other_red"); d=${got##* }
  [ "$d" -gt 16 ] || { echo "red span: the other theme's $other_red is there: $got"; exit 1; }
  # Down the middle of the list: the selected card is its fill between two outline rows, and
  # a failed card's fill follows.
  runs=$("$probe" "$png" --column "$mid" 0 "$out_h" | cut -d' ' -f3-5 | tr '\n' ',')
  [[ $runs == *"$outline,$sel_fill,$outline,"* ]] || { echo "no outlined selected card down x=$mid: $runs"; exit 1; }
  [[ $runs == *"$outline,"*"$fail_fill,"* ]] || { echo "no failed card fill $fail_fill below it: $runs"; exit 1; }
fi
echo "ok: $name pixels as expected"
