#!/usr/bin/env bash
# ui_shot_settings.sh UI_SHOT PNG_PROBE OUT_DIR
# Draws the settings window on Appearance, About and a signed-in Account page and the widget kit
# in both themes, and checks the nav column, the selected row, the page fill and the plan badges.
set -euo pipefail
shot=$1 probe=$2 dir=$3
mkdir -p "$dir"
# All the shots share one X server, tall enough for the tallest.
if [ -z "${SETTINGS_UNDER_XVFB:-}" ]; then
  exec xvfb-run -a -n $((200 + $$ % 700)) -s '-screen 0 1280x1700x24' env SETTINGS_UNDER_XVFB=1 bash "$0" "$@"
fi
# The scenes read the settings of a home of their own.
HOME=$(mktemp -d)
export HOME XDG_DATA_HOME=$HOME/.local/share APPDATA=$HOME/appdata DRAV_RELAY_URL=http://127.0.0.1:9
trap 'rm -rf "$HOME"' EXIT
fail=0
run() {  # scene theme → the tool's output
  "$shot" --scene "$1" --theme "$2" --frames 6 \
    --out "$dir/${1//./-}-$2.png"
}
probe_at() {  # scene theme x y want
  local got
  got=$("$probe" "$dir/${1//./-}-$2.png" "$3" "$4")
  if [ "$got" = "$5" ]; then echo "$1 $2 ($3,$4): $got"; else echo "$1 $2 ($3,$4): got $got, want $5"; fail=1; fi
}
for theme in dark light; do
  for scene in settings.appearance settings.about settings.kit; do run "$scene" "$theme" >/dev/null; done
done
# The nav column's inset, the selected Account row (120..150 below the top, 12 in) and the page.
probe_at settings.appearance dark 6 400 "17 17 17 255"
probe_at settings.appearance light 6 400 "255 255 255 255"
probe_at settings.about dark 6 400 "17 17 17 255"
probe_at settings.appearance dark 1200 740 "5 5 5 255"
probe_at settings.appearance light 1200 740 "245 245 246 255"
probe_at settings.about light 1200 740 "245 245 246 255"
# Account is not the shown page in these scenes; the blue row is the page's own.
probe_at settings.appearance dark 220 289 "2 38 251 255"
probe_at settings.appearance light 220 289 "2 38 251 255"
# The Account page of a signed-in Pro account: the highlighted plan badge, then the plain credits one.
for theme in dark light; do
  "$shot" --scene settings.account --fixture signed-in-pro \
    --theme "$theme" --frames 6 --out "$dir/settings-account-$theme.png" >/dev/null
done
probe_at settings.account dark 338 171 "7 12 44 255"
probe_at settings.account light 338 171 "228 232 255 255"
probe_at settings.account dark 370 171 "42 42 42 255"
probe_at settings.account light 370 171 "228 229 232 255"
# The Security page with both lists loaded: the card fill, a device row's value-box fill and the
# "This device" badge, the accent at alpha 56 over that fill (light #0024FA, dark #8092FF).
for theme in dark light; do
  for scene in settings.security settings.profile settings.referrals; do
    "$shot" --scene "$scene" --fixture failed-login \
      --theme "$theme" --frames 6 --out "$dir/${scene//./-}-$theme.png" >/dev/null
  done
done
probe_at settings.security light 700 140 "255 255 255 255"
probe_at settings.security dark 700 140 "17 17 17 255"
probe_at settings.security light 700 615 "247 248 250 255"
probe_at settings.security dark 700 615 "18 18 18 255"
probe_at settings.security light 444 596 "193 202 250 255"
probe_at settings.security dark 444 596 "42 46 70 255"
# The Library page with an imported skill's and a pasted server's review open, both themes:
# the dialog's fill inside its left edge and the backdrop over the page list.
for theme in dark light; do
  for fixture in review-skill review-mcp; do
    "$shot" --scene settings.library --fixture "$fixture" \
      --theme "$theme" --frames 6 --out "$dir/settings-library-$fixture-$theme.png" >/dev/null
  done
  for scene in settings.connectors settings.library; do run "$scene" "$theme" >/dev/null; done
  # One card in each of the seven states, on a screen tall enough for all of them.
  "$shot" --scene settings.connectors --fixture cards \
    --theme "$theme" --size 1280x1600 --frames 6 --out "$dir/settings-connectors-cards-$theme.png" >/dev/null
done
# The connected face's fill, inside its left edge.
probe_at settings.connectors-cards dark 1112 315 "20 42 18 255"
probe_at settings.connectors-cards light 1112 315 "227 245 214 255"
for fixture in review-skill review-mcp; do
  probe_at "settings.library-$fixture" dark 340 90 "17 17 17 255"
  probe_at "settings.library-$fixture" light 340 90 "255 255 255 255"
  probe_at "settings.library-$fixture" dark 6 400 "8 8 8 255"
  probe_at "settings.library-$fixture" light 6 400 "115 115 115 255"
done
# The preference pages, both themes (Appearance is above): the AI page's provider rows and the
# Profiles page's folder grants sit low, so their screen is tall; the shortcuts table with an
# editor open, Knowledge over two rules, Features, Privacy and SSH.
for theme in dark light; do
  for pair in ai:keys profiles:grants; do
    scene=settings.${pair%%:*} fixture=${pair#*:}
    "$shot" --scene "$scene" --fixture "$fixture" \
      --theme "$theme" --size 1280x1600 --frames 6 --out "$dir/${scene//./-}-$theme.png" >/dev/null
  done
  for pair in keyboard_shortcuts:editor knowledge:rules features:none privacy:none ssh:none; do
    scene=settings.${pair%%:*} fixture=${pair#*:}
    "$shot" --scene "$scene" --fixture "$fixture" \
      --theme "$theme" --frames 6 --out "$dir/${scene//./-}-$theme.png" >/dev/null
  done
done
# DeepSeek's typed key offers the green Save; the open editor's row and its panel (Ctrl+L,
# which Clear Screen has); the "Add rule" button; the first grant's "Edit files" on, the second's
# off; the off beta switch and the "Stable channel" badge; the padlock, crossed bell and terminal
# tiles of Privacy and SSH.
for theme in dark light; do
  if [ "$theme" = dark ]; then green="180 250 114 255" off="56 56 56 255" tile="25 28 45 255"
  else green="15 110 42 255" off="200 202 206 255" tile="206 212 246 255"; fi
  probe_at settings.ai "$theme" 1185 1464 "$green"
  probe_at settings.knowledge "$theme" 290 460 "$green"
  probe_at settings.profiles "$theme" 1055 808 "$green"
  probe_at settings.profiles "$theme" 1068 872 "$off"
  probe_at settings.features "$theme" 1228 639 "$off"
  probe_at settings.privacy "$theme" 282 172 "$tile"
  probe_at settings.privacy "$theme" 282 330 "$tile"
  probe_at settings.ssh "$theme" 282 245 "$tile"
done
probe_at settings.keyboard_shortcuts dark 600 362 "27 167 214 255"
probe_at settings.keyboard_shortcuts light 600 362 "207 233 244 255"
probe_at settings.keyboard_shortcuts dark 600 420 "14 70 87 255"
probe_at settings.keyboard_shortcuts light 600 420 "228 242 247 255"
probe_at settings.features dark 281 697 "42 42 42 255"
probe_at settings.features light 281 697 "228 229 232 255"
exit $fail
