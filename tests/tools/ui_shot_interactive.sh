#!/usr/bin/env bash
# ui_shot_interactive.sh UI_SHOT PNG_PROBE OUT_DIR THEME
# Shoots the interactive view over real programs and checks the screens and a few pixels.
set -euo pipefail
shot=$1 probe=$2 dir=$3 theme=$4
mkdir -p "$dir"
# All the shots share one X server. The programs run under a home of their own: the pane's
# shell environment comes from a login shell, and the user's profile can hold it for seconds.
if [ -z "${INTERACTIVE_UNDER_XVFB:-}" ]; then
  exec xvfb-run -a -n $((200 + $$ % 700)) -s '-screen 0 1100x700x24' env INTERACTIVE_UNDER_XVFB=1 bash "$0" "$@"
fi
rm -rf "$dir/interactive-home-$theme"
mkdir -p "$dir/interactive-home-$theme"
export HOME="$dir/interactive-home-$theme"
fixtures=$PWD/tests/fixtures
if [ "$theme" = light ]; then term="245 245 246 255"; belt="255 255 255 255"; else term="5 5 5 255"; belt="17 17 17 255"; fi

# shoot NAME [scene options...]: writes NAME-THEME.png and NAME-THEME.txt (the screen text).
shoot() {
  local name=$1; shift
  png="$dir/interactive-$name-$theme.png"
  txt="$dir/interactive-$name-$theme.txt"
  out=$("$shot" --scene interactive \
        --theme "$theme" --size 1100x700 --out "$png" --screen "$txt" "$@")
}
pixel() { local m; m=$(grep "^mark $1 " <<<"$out") || { echo "no mark $1"; exit 1; }; "$probe" "$png" $(cut -d' ' -f3,4 <<<"$m"); }
expect_pixel() { local got; got=$(pixel "$1"); [ "$got" = "$2" ] || { echo "$png: $1 pixel $got, want $2"; exit 1; }; }
expect_text() { grep -qF -- "$1" "$txt" || { echo "$txt lacks \"$1\":"; cat "$txt"; exit 1; }; }

shoot less --cmd "less $fixtures/lorem.txt" --keys G
expect_pixel terminal "$term"; expect_text "(END)"; expect_text "Final line of the lorem fixture."

shoot vim --cmd "vim -u NONE -N -n -R $fixtures/lorem.txt" --keys ':set number\r'
expect_pixel terminal "$term"; expect_text "  1 Lorem ipsum"

shoot htop --cmd "htop" --frames 6
expect_pixel terminal "$term"; expect_text "Tasks:"

agent="PATH=$fixtures/interactive:\$PATH"
shoot codex-starting --cmd "FAKE_CODEX_DELAY=20 $agent codex" --no-wait
expect_pixel terminal "$term"; expect_pixel belt "$belt"
[ ! -s "$txt" ] || { echo "the agent printed before its banner:"; cat "$txt"; exit 1; }

shoot codex --cmd "FAKE_CODEX_DELAY=0.2 $agent codex"
expect_pixel terminal "$term"; expect_pixel belt "$belt"; expect_text "Fake Codex ready"

shoot compose --cmd "FAKE_CODEX_DELAY=0.2 $agent codex" --compose "Explain why the build fails"
expect_pixel terminal "$term"; expect_pixel belt "$belt"

shoot voice --cmd "FAKE_CODEX_DELAY=0.2 $agent codex" --voice recording
expect_pixel terminal "$term"; expect_pixel belt "$belt"
echo "ok: interactive shots for $theme"
