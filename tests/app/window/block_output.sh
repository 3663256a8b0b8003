# Sourced by the block filter's window scripts once the window's geometry is in X Y WIDTH
# HEIGHT: the terminal pane's output lines and the block menu, as those scripts read them.

# The pane lies right of the tab sidebar (250 across); output lines start 14 into it. Text is
# bright; the strip of the output's first characters shows one run of rows per line.
strip="60x$((HEIGHT - 145))+$((X + 255))+$((Y + 40))"
# text_lines [BELOW]: the output lines in the strip above screen row BELOW, one "top bottom"
# line each.
text_lines() {
  "$TOOLS/xpixels" rows "$strip" $(for v in $(seq 200 255); do echo "$v $v $v"; done) |
    awk -v below="${1:-100000}" '$1 < below { if (last == "" || $1 > last + 3) { if (top != "") print top, last; top = $1 } last = $1 }
                                  END { if (top != "") print top, last }'
}
# shape_at X Y SHAPE: the pointer moved there, and waited for until the window shows SHAPE.
shape_at() {
  local shape=$3
  xdotool mousemove "$1" "$2"
  wait_until '[ "$("$TOOLS/cursor-probe" 2>/dev/null | cut -d" " -f1)" = "$shape" ]' 300 || echo "pointer_$shape=no"
}
# The menu's border and rules are rows of (57, 57, 66): top, then a rule after the four copy
# entries, one after the two sending entries, one after the filter and bookmark entries.
menu_rules() { "$TOOLS/xpixels" hruns "260x$HEIGHT+$((X + 290))+$Y" 150 57 57 66 | awk '{print $1}' | sort -n | uniq; }
# two_blocks: with the keys at the prompt, two commands' blocks, the earlier printing 1 to 20,
# the later a, b and c; waits for their lines and for the strip to hold still.
two_blocks() {
  xdotool type --delay 30 'seq 1 20'
  xdotool key Return
  await 30 '[ "$(text_lines | wc -l)" -ge 21 ]' || echo "first_block=no"
  xdotool type --delay 30 "printf 'a\\nb\\nc\\n'"
  xdotool key Return
  await 30 '[ "$(text_lines | wc -l)" -ge 25 ]' || echo "second_block=no"
  wait_settled "$strip" 2
}
