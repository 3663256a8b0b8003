# Sourced by the ui-shot scripts once shot (ui-shot), probe (png-probe), dir and fail=0 are set.
# check SCENE THEME MARK WANT: draws the scene in the theme into dir and compares the pixel at
# the scene's mark with WANT ("r g b a"); a miss is printed and sets fail=1.
check() {
  local png="$dir/${1//./-}-$2.png" out m got
  out=$(xvfb-run -a -n $((200 + $$ % 700)) -s '-screen 0 1280x800x24' "$shot" --scene "$1" --theme "$2" --out "$png")
  m=$(grep "^mark $3 " <<<"$out") || { echo "$1 $2: no mark $3"; fail=1; return; }
  got=$("$probe" "$png" $(cut -d' ' -f3,4 <<<"$m"))
  if [ "$got" = "$4" ]; then echo "$1 $2 $3: $got"; else echo "$1 $2 $3: got $got, want $4"; fail=1; fi
}
