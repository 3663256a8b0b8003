# Sourced by the plan panel's window scripts (with OUT set): the plan panel in the window's
# right third, read and driven as those scripts share it.
. "$(dirname "$0")/../../../support/start_drav.sh"
. "$(dirname "$0")/window_signs.sh"

# box_of "R G B": pixels of one colour in the window's right third (where the plan panel sits),
# as "count min-x min-y max-y" in screen points.
box_of() {
  # shellcheck disable=SC2086
  xpixels rows "$((WW / 3))x${WH}+$((WX + WW * 2 / 3))+${WY}" $1 |
    awk '{ n += $2; if (!k || $3 < mx) mx = $3; if (!k) ny = $1; my = $1; k = 1 }
      END { if (!n) print 0, 0, 0, 0; else print n, mx, ny, my }'
}

# popup_of "R G B": a popup's corner: of the rows holding over 100 pixels of the colour, the top
# one and the leftmost pixel ("count left top").
popup_of() {
  # shellcheck disable=SC2086
  xpixels rows "$((WW / 3))x${WH}+$((WX + WW * 2 / 3))+${WY}" $1 |
    awk '$2 > 100 { k += $2; if (top == "") top = $1; if (left == "" || $3 < left) left = $3 }
      END { if (!k) print 0, 0, 0; else print k, left, top }'
}

# popup_px: the popups' fill (#1D1D1D) in the panel's third.
popup_px() { box_of "29 29 29" | cut -d' ' -f1; }

# send_plan_prompt TEXT: TEXT typed into the prompt box and sent; waits for the turn and the
# plan's tool result at the fake relay, then moves the pointer off the panel.
send_plan_prompt() {
  wait_prompt_box || echo "prompt_box=no"
  press_at $((WX + WW / 2)) $((WY + WH - 95))
  sleep 0.5
  xdotool type --delay 20 "$1"
  sleep 0.3
  xdotool key Return
  wait_for_relay "$1" || echo "prompt_sent=no"
  wait_for_relay 'tool_result' || echo "tool_result=no"
  xdotool mousemove $((WX + 20)) $((WY + 60))
}

# code_frame: the plan's code frame (#2A2A2A), once two readings of its size and place with
# frames of the window's between them agree (the panel may still be sliding in on a loaded
# machine, which keeps its size and moves it): its pixels in code, its left and top in fx and
# fy; prints "code_pixels=N".
code_frame() {
  code=0
  code_seen() { read -r code _ _ _ <<<"$(box_of "42 42 42")"; [ "$code" -gt 2000 ]; }
  await 60 code_seen
  frame_read() { box_of "42 42 42" | awk '{ print $1, $2, $4 }'; }
  read -r code fx fy <<<"$(settled 60 frame_read)"
  echo "code_pixels=$code"
}

# press_plus_handle: the to-do's "+" handle shows while the pointer is on its row, 27 left of
# the code frame's left edge (fx, fy) plus 10: the pointer goes onto the row, and the handle is
# clicked once it has drawn there.
press_plus_handle() {
  handle="20x24+$((fx - 27))+$fy"
  bare=$(area_hash "$handle")
  xdotool mousemove $((fx + 80)) $((fy + 12))
  await 60 '[ "$(area_hash "$handle")" != "$bare" ]' || echo "handle=no"
  press_at $((fx - 17)) $((fy + 12))
}

# choose_plus_text: the "+" menu's tenth row, "Text", which adds an empty paragraph; the menu
# gone is the sign that the paragraph holds the cursor.
choose_plus_text() {
  press_at $((fx - 27 + 8 + 60)) $((fy + 26 + 8 + 9 * 30 + 15))
  await 60 '[ "$(popup_px)" -lt 40 ]' || echo "plus_menu_closed=no"
}

# type_in_panel TEXT SECONDS: TEXT typed, then waits (up to SECONDS) for the panel ($panel is
# set to it) to change and for its pixels to hold still.
type_in_panel() {
  panel="$((WW / 3))x${WH}+$((WX + WW * 2 / 3))+${WY}"
  was=$(area_hash "$panel")
  xdotool type --delay 60 "$1"
  await "$2" '[ "$(area_hash "$panel")" != "$was" ]' || echo "typed=no"
  wait_settled "$panel" || echo "typed_settled=no"
}

# more_menu_row Y NAME: the header's more button (46 left of the panel's right edge), and once
# its popup is up ("NAME=no" when not), the row whose middle is Y below the menu's top.
more_menu_row() {
  press_at $((WX + WW - 46)) $((WY + 35 + 17))
  await 60 '[ "$(popup_px)" -gt 10000 ]' || echo "$2=no"
  press_at $((WX + WW - 274 + 108)) $((WY + 35 + 35 + 2 + 8 + $1))
}

# print_clip: waits for text on the clipboard; prints it as "clip=[...]", lines joined by "|".
print_clip() {
  clip=""
  clip_read() {
    clip=$(timeout 5 xclip -o -selection clipboard 2>/dev/null | tr '\n' '|')
    [ -n "$clip" ]
  }
  await 60 clip_read
  echo "clip=[$clip]"
}
