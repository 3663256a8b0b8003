#!/usr/bin/env bash
# ui_shot_update.sh UI_SHOT PNG_PROBE OUT_DIR THEME
# Draws each phase of the update dialog in one theme and checks it: the dimmed backdrop, the
# dialog's fill, the bar (half, empty or full, #0226FB on its track), and which buttons show
# (the primary green only when the flow has ended, beside the failure's red text).
set -euo pipefail
shot=$1 probe=$2 dir=$3 theme=$4
mkdir -p "$dir"
fail=0
if [ "$theme" = light ]; then
  fill="255 255 255 255" track="216 217 220 255" green="15 110 42" red="168 57 60" backdrop=101
else
  fill="17 17 17 255" track="30 30 30 255" green="180 250 114" red="208 106 106" backdrop=2
fi
accent="2 38 251 255"
bad() { echo "$scene $theme: $*"; fail=1; }
# The colour runs down a column inside the dialog's border (which has the track's colour).
column() { "$probe" "$png" --column "$1" $((y0 + 4)) $((y1 - 4)) | cut -d' ' -f3-; }
# The largest channel difference from the colour of the pixel in the dialog nearest to it.
distance() { "$probe" "$png" --nearest "$1" "$2" "$3" "$x0" "$y0" "$x1" "$y1" | cut -d' ' -f7; }
for scene in downloading downloading_unsized verifying applying ready failed; do
  png="$dir/update-$scene-$theme.png"
  out=$(xvfb-run -a -n $((200 + $$ % 700)) -s '-screen 0 1280x800x24' "$shot" --scene "update_$scene" \
        --theme "$theme" --frames 8 --out "$png") || { bad "ui-shot failed"; continue; }
  read -r x0 y0 <<<"$(grep '^mark dialog ' <<<"$out" | cut -d' ' -f3,4)"
  read -r x1 y1 <<<"$(grep '^mark dialog_end ' <<<"$out" | cut -d' ' -f3,4)"
  [ -n "${x0:-}" ] && [ -n "${x1:-}" ] || { bad "no dialog marks"; continue; }
  # The backdrop: black at 150 of 255 over the panel.
  read -r r g b a <<<"$("$probe" "$png" 10 10)"
  for c in $r $g $b; do ((c >= backdrop - 2 && c <= backdrop + 2)) || bad "backdrop $r $g $b, want about $backdrop"; done
  got=$("$probe" "$png" $((x0 + 10)) $(((y0 + y1) / 2)))
  [ "$got" = "$fill" ] || bad "dialog fill $got, want $fill"
  # The bar spans the 360 points inside the 28-point margins: a quarter and three quarters in.
  quarter=$(column $((x0 + 28 + 90))) three=$(column $((x0 + 28 + 270)))
  case $scene in
    downloading)
      grep -qx "$accent" <<<"$quarter" || bad "no fill a quarter along the bar"
      grep -qx "$track" <<<"$three" || bad "no track three quarters along the bar"
      ! grep -qx "$accent" <<<"$three" || bad "the bar is filled past half" ;;
    downloading_unsized)
      grep -qx "$track" <<<"$quarter" || bad "no track"
      ! grep -qx "$accent" <<<"$quarter" || bad "the bar of an unknown size is filled" ;;
    verifying|applying)
      grep -qx "$accent" <<<"$quarter" && grep -qx "$accent" <<<"$three" || bad "the bar is not full" ;;
    ready|failed)
      ! grep -qx "$accent" <<<"$quarter$three" || bad "a bar is drawn"
      ! grep -qx "$track" <<<"$quarter$three" || bad "a track is drawn" ;;
  esac
  # shellcheck disable=SC2086
  d=$(distance $green)
  case $scene in
    ready|failed) [ "$d" = 0 ] || bad "no primary button (nearest green off by $d)" ;;
    *) ((d > 20)) || bad "a primary button shows while the flow runs (green off by $d)" ;;
  esac
  # shellcheck disable=SC2086
  d=$(distance $red)
  if [ "$scene" = failed ]; then ((d <= 12)) || bad "no failure text (nearest red off by $d)"
  else ((d > 40)) || bad "red text where nothing failed (off by $d)"; fi
  echo "$scene $theme: checked"
done
[ "$fail" = 0 ] && echo "ok: every phase of the update dialog as expected"
exit "$fail"
