# Sourced by the window scripts that read the terminal prompt off the screen; they set WX, WY,
# WW and WH to the window's geometry first.

# prompt_top X: the top of the terminal prompt area's fill (30,30,30) in screen column X, its
# first run of more than 60 rows; nothing while no prompt area is drawn there.
prompt_top() {
  xpixels rows "1x${WH}+$1+${WY}" 30 30 30 |
    awk '{ if (run && $1 == last + 1) n++; else { start = $1; n = 0 }
      run = 1; last = $1
      if (n > 60) { print start; exit } }'
}

# pane_left TOP: the pane's left edge, the first column in the prompt area's fill on the row 2
# below the area's TOP.
pane_left() { xpixels rows "${WW}x1+${WX}+$(($1 + 2))" 30 30 30 | awk '{ print $3; exit }'; }

# runs_box WxH+X+Y "R G B": the bounding box "x0 y0 x1 y1" of the area's row runs of 100 or more
# pixels of that colour, or "none".
runs_box() {
  xpixels hruns "$1" 100 $2 |
    awk 'NR == 1 { a = $2; b = $1; c = $3; d = $1 } { if ($2 < a) a = $2; if ($3 > c) c = $3; d = $1 }
      END { if (NR) print a, b, c, d; else print "none" }'
}

# list_box: runs_box of the "/" lists' fill (18,18,18) in the window.
list_box() { runs_box "${WW}x${WH}+${WX}+${WY}" "18 18 18"; }

# open_agent_list: a click in the agent composer's prompt at the window's foot and "/" typed
# there; waits (up to 20 s) for the list's fill.
open_agent_list() {
  wait_prompt_box || echo "prompt_box=no"
  xdotool mousemove $((WX + WW / 2)) $((WY + WH - 95))
  sleep 0.3
  xdotool click 1
  sleep 0.3
  xdotool type '/'
  await 20 '[ "$(list_box)" != none ]'
}
