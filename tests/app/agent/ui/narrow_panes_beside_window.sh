#!/bin/bash
# Agent or terminal panes (PANE=agent|terminal) narrowed beside the tools panel and the Drive
# editor, as a user shrinks the window: the notebook opens from the command palette, then the
# window is 1100, 1000 and 940 wide (a pane of 280, 180 and 120 points) and the last one is
# split (two of about 60). The tab sidebar, tools panel and editor keep their widths, so the
# panes start 820 in from the window's left edge at each. Each width's shot is compared with
# the 280-point one: left of the panes nothing may change (outside=), and in the agent pane's
# header and footer rows every pixel of ink must be where a control of the wide pane draws it,
# held to the pane's left or its right edge (the label's cut end aside): a control drawn over
# another leaves ink of neither (header_stray=, footer_stray=); the prompt box's placeholder
# and the chips under it keep clear of the pane's last 14 points, cut short or left out
# (composer_edge_ink=); at 180 points the landing's "1 conversation" and "View all" do not
# share their room (count_over_view_all=). In the terminal pane the landing's texts keep clear of the pane's
# last 16 points (landing_edge_ink=).
set -u
DRAV=$1
OUT=$2
data="${XDG_DATA_HOME:+$XDG_DATA_HOME/drav}"
data="${data:-$HOME/.local/share/drav}"
note="$data/drive/Personal/ops/quokka memo.notebook.md"
mkdir -p "$(dirname "$note")"
printf 'hello\n' > "$note"
# One saved conversation: the agent landing lists it under "Recent activity", "1 conversation"
# beside "View all".
if [ "${PANE:-agent}" = agent ]; then
  saved="$data/accounts/local/conversations"
  mkdir -p "$saved"
  printf '{"title":"Tide tables","created_epoch":%s,"items":[{"User":"when is the tide low"},{"Assistant":{"text":"Low water at noon.","done":true,"usage":null,"feedback":null}}]}' \
    "$(date +%s)" >"$saved/tide-tables.json"
fi
. "$(dirname "$0")/../../../support/start_drav.sh"
if [ "${PANE:-agent}" = agent ]; then start_drav "$DRAV" "$OUT" '{}'; else start_drav "$DRAV" "$OUT" '{"agent_first":false}'; fi
xdotool key --window "$win" ctrl+shift+p
sleep 0.5
xdotool type --delay 40 'quokka'
sleep 0.5
xdotool key Return
# widen W: the window W wide, read once it has drawn at that width and holds still.
widen() {
  want=$1
  xdotool windowsize "$win" "$want" 700
  await 30 '[ "$(xdotool getwindowgeometry --shell "$win" | sed -n "s/^WIDTH=//p")" = "$want" ]' || echo "width_$want=no"
  eval "$(xdotool getwindowgeometry --shell "$win")"
  # The pointer rests on the tab sidebar's empty foot, off every control.
  xdotool mousemove $((X + 100)) $((Y + HEIGHT - 60))
  wait_settled "${WIDTH}x${HEIGHT}+${X}+${Y}" 3 >/dev/null
}
widen 1100
# The editor's text field (24 42 68) fills most of its column once the notebook is open.
await 60 '[ "$(xpixels count "200x200+$((X + 580))+$((Y + 120))" 24 42 68 | cut -d" " -f1)" -gt 30000 ]' ||
  echo "editor=no"
# The prompt gets the keys, so the editor shows no caret.
click $((X + 820 + 100)) $((Y + HEIGHT - 95))
wait_settled "${WIDTH}x${HEIGHT}+${X}+${Y}" 3 >/dev/null
"$TOOLS/xpixels" rgb "1100x${HEIGHT}+${X}+${Y}" >"$OUT/w1100.rgb"
for w in 1000 940; do
  widen $w
  "$TOOLS/xpixels" rgb "${w}x${HEIGHT}+${X}+${Y}" >"$OUT/w$w.rgb"
done
xdotool key --window "$win" ctrl+shift+d
sleep 1
wait_settled "${WIDTH}x${HEIGHT}+${X}+${Y}" 3 >/dev/null
"$TOOLS/xpixels" rgb "940x${HEIGHT}+${X}+${Y}" >"$OUT/split.rgb"
[ -n "${KEEP_SHOTS:-}" ] && for s in w1100 w1000 w940 split; do
  w=${s#w}; [ "$s" = split ] && w=940
  convert -size "${w}x${HEIGHT}" -depth 8 "rgb:$OUT/$s.rgb" "$KEEP_SHOTS/narrow-$PANE-$s.png" 2>/dev/null
done
stop_drav
python3 - "$OUT" "$HEIGHT" "${PANE:-agent}" <<'PY'
import sys
out, h, pane = sys.argv[1], int(sys.argv[2]), sys.argv[3]
L = 820
def load(name, w):
    d = open(f"{out}/{name}.rgb", 'rb').read()
    return lambda x, y: d[(y * w + x) * 3:(y * w + x) * 3 + 3]
ref = load("w1100", 1100)
ink = lambda c: max(c) > 45
def pane_right(px, w):
    # The split's divider: a column of (30 30 30) down most of the pane area.
    for x in range(L + 20, w - 20):
        if sum(px(x, y) == b'\x1e\x1e\x1e' for y in range(120, h - 60, 4)) > (h - 180) // 8:
            return x
    return w
for name, w in (("w1000", 1000), ("w940", 940), ("split", 940)):
    px = load(name, w)
    R = pane_right(px, w)
    print(f"{name}_pane={R - L}")
    # A level or two of a glyph's edge aside.
    near = lambda a, b: max(abs(i - j) for i, j in zip(a, b)) <= 8
    outside = sum(not near(px(x, y), ref(x, y)) for y in range(36, h) for x in range(250, L - 2))
    print(f"{name}_outside={outside}")
    if pane != "agent":
        # The landing's title, hints and notes above the prompt end 16 inside the pane, cut
        # short or left out, rather than running on to its edge.
        edge = sum(ink(px(x, y)) for y in range(h - 280, h - 115) for x in range(R - 14, R - 2))
        print(f"{name}_landing_edge_ink={edge}")
        continue
    if name == "w1000":
        # The landing box's header: "1 conversation" and "View all" each drawn whole with no
        # ink of the other in its place, or left out. The box's top edge is the first rule that
        # starts inside the pane; the wide pane's texts there are runs of ink (faint text is
        # dim) split by more than a word space, the last two the count and "View all".
        rule = lambda c: 18 < max(c) < 34 and min(c) == max(c)
        top = next((y for y in range(100, h - 150) if not rule(ref(L + 6, y)) and
                    all(rule(ref(x, y)) for x in range(L + 30, 1100 - 30, 10))), None)
        dim = lambda c: max(c) > 32
        runs = []
        if top is not None:
            for x in range(L + 20, 1100 - 20):
                if any(dim(ref(x, y)) for y in range(top + 2, top + 29)):
                    if runs and x - runs[-1][1] <= 6: runs[-1][1] = x
                    else: runs.append([x, x])
        if len(runs) < 3:
            print("view_all=none")
        else:
            count, view = runs[-2], runs[-1]
            band = range(top + 2, top + 29)
            def misses(span, shift):
                return sum(not near(px(x, y), ref(x + shift, y)) for y in band for x in range(span[0], span[1] + 1))
            d = 1100 - R
            view_at = [view[0] - d, view[1] - d]
            # Each span as the wide pane draws it from its own edge, or as the other text does.
            over = min(misses(view_at, d), misses(view_at, 0)) + min(misses(count, 0), misses(count, d))
            print(f"{name}_count_over_view_all={over}")
    # The prompt box and the chips' two lines, above the footer's rule.
    edge = sum(ink(px(x, y)) for y in range(h - 135, h - 40) for x in range(R - 14, R - 2))
    print(f"{name}_composer_edge_ink={edge}")
    # From the pane's edges; the wide pane's right edge is the window's.
    def explained(x, y):
        c = px(x, y)
        return ref(x, y) == c or ref(1100 - (R - x), y) == c
    for row, ys in (("header", range(36 + 5, 36 + 31)), ("footer", range(h - 30, h - 4))):
        stray = sorted({x for y in ys for x in range(L + 2, R - 2) if ink(px(x, y)) and not explained(x, y)})
        # The label's cut end, one glyph, is the header's only new ink.
        if row == "header" and stray and stray[-1] - stray[0] <= 12:
            stray = []
        print(f"{name}_{row}_stray={len(stray)}")
PY
echo "done=yes"
