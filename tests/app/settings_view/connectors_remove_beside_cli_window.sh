#!/bin/bash
# Settings → Connectors signed out, with servers of the window's own in mcp.json (srv01…), while
# a CLI loop adds servers zz1, zz2, … for 30 s: the window clicks a listed server's "Remove"
# again and again, each time once its last removal is out of mcp.json and the list shows
# another server first. Prints key=value lines; removed= and added= name what each side saw
# done, for the test to look for in the file at the end.
set -u
DRAV=$1
OUT=$2
. "$(dirname "$0")/settings_common.sh"
open_settings_window
# Account is selected; Connectors is five rows of 31 below Appearance, 154 under Account.
click $((rx0 + 40)) $((ry0 - 1 + 154 + 5 * 31 + 15))
page="$((WIDTH - 260))x$((HEIGHT - 60))+$((X + 250))+$((Y + 40))"
read -r PW PH PX PY <<<"$(tr 'x+' '  ' <<<"$page")"
# The page without its scroll bar, which shrinks with every server the CLI adds.
cards="$((PW - 40))x${PH}+${PX}+${PY}"
# first_remove: "x y name" of the first card's name (the first word read as srv… under the
# heading "YOUR OWN SERVERS": the status line above it may name one too) and of the "Remove"
# beside it, read by tesseract off the page negated and enlarged; or nothing.
first_remove() {
  import -window root -crop "$page" +repage "$OUT/page.png" 2>/dev/null
  convert "$OUT/page.png" -colorspace Gray -negate -resize 300% "$OUT/page-big.png" 2>/dev/null
  ocr "$OUT/page-big.png" - tsv 2>/dev/null |
    awk -F'\t' -v x0="$PX" -v y0="$PY" '
      NR > 1 && $12 == "SERVERS" { heading = 1 }
      NR > 1 && heading && name == "" && $12 ~ /^srv/ { name = $12; ny = $8 }
      NR > 1 && $12 == "Remove" { rx[++n] = x0 + int(($7 + $9 / 2) / 3); ry[n] = $8; rc[n] = y0 + int(($8 + $10 / 2) / 3) }
      END {
        if (name == "") exit
        for (i = 1; i <= n; ++i) if (ry[i] - ny < 90 && ny - ry[i] < 90) { print rx[i], rc[i], name; exit }
      }'
}
# own_names: the srv names in mcp.json, one line.
own_names() {
  python3 -c 'import json,sys
try: s = json.load(open(sys.argv[1])).get("servers", {})
except Exception: s = {}
print(" ".join(sorted(n for n in s if n.startswith("srv"))))' "$conf/mcp.json"
}
# first_shown [NOT]: first_remove once it reads, with a name that is not NOT (up to 20 s).
first_shown() {
  local got end=$((SECONDS + 20))
  while [ $SECONDS -lt $end ]; do
    # Read once the cards hold still: the status line that comes with a removal moves them down.
    wait_settled "$cards" >/dev/null
    got=$(first_remove)
    if [ -n "$got" ] && [ "${got##* }" != "${1:-}" ]; then
      echo "$got"
      return
    fi
    sleep 0.2
  done
}
at=$(first_shown)
echo "first=$at"
[ -z "$at" ] && { stop_drav; exit 1; }
# The CLI side: one add after another for 30 s, each name kept once the add said it was done.
(
  end=$((SECONDS + 30)) i=0
  while [ $SECONDS -lt $end ]; do
    i=$((i + 1))
    "$DRAV" mcp add "zz$i" -- node s.js 2>&1 | grep -q '^Added ' && echo "zz$i" >>"$OUT/cli_added"
    sleep 0.1
  done
) &
cli=$!
removed="" clicks=0 lost=0
end=$((SECONDS + 30))
# Between clicks the pointer rests in the page's left margin, off every card.
rest() { xdotool mousemove $((PX + 10)) $((PY + PH - 10)); }
rest
while [ $SECONDS -lt $end ] && [ -n "$at" ]; do
  read -r ax ay name <<<"$at"
  before=$(own_names)
  # The clicked card's row, as it looks before the click with the pointer away.
  row="$((PW - 40))x50+${PX}+$((ay - 25))"
  row_was=$(area_hash "$row")
  click "$ax" "$ay"
  rest
  clicks=$((clicks + 1))
  # Done once mcp.json holds one server of ours fewer: the one that went is the window's removal.
  gone=""
  for _ in $(seq 1 100); do
    gone=$(comm -23 <(tr ' ' '\n' <<<"$before") <(own_names | tr ' ' '\n') | head -1)
    [ -n "$gone" ] && break
    sleep 0.1
  done
  [ -z "$gone" ] && { lost=$((lost + 1)); break; }
  removed="$removed $gone"
  echo "click=$ax,$ay,$name gone=$gone"
  # The next click goes to the next server, once the list no longer shows this one there.
  wait_until '[ "$(area_hash "$row")" != "$row_was" ]' 200
  at=$(first_shown "$name")
done
wait $cli
echo "clicks=$clicks"
echo "unanswered=$lost"
echo "removed=$removed"
echo "added=$(paste -sd' ' "$OUT/cli_added" 2>/dev/null)"
cp "$OUT/page.png" "$OUT/connectors_last.png"
stop_drav
