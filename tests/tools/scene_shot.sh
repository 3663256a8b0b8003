# Sourced by the scene shot scripts with $prefix set and the script's arguments
# SHOT PNG_PROBE OUT_DIR SCENE THEME: takes the scene's shot in the theme, prints what it
# said, and gives pixel, check and pick over its marks.
shot=$1 probe=$2 dir=$3 scene=$4 theme=$5
mkdir -p "$dir"
name=$(sed -E 's/([a-z])([A-Z])/\1_\2/g' <<<"$scene" | tr 'A-Z' 'a-z')
png="$dir/${prefix}_${name}_$theme.png"
out=$(xvfb-run -a -n $((200 + $$ % 700)) -s '-screen 0 1280x800x24' "$shot" --scene "$name" --theme "$theme" \
      --frames 6 --out "$png")
echo "$out"
pixel() { local m; m=$(grep "^mark $1 " <<<"$out") || { echo "no mark $1"; exit 1; }; "$probe" "$png" $(cut -d' ' -f3,4 <<<"$m"); }
check() { local got; got=$(pixel "$1"); [ "$got" = "$2 255" ] || { echo "$1: got $got, want $2 255"; exit 1; }; }
pick() { if [ "$theme" = light ]; then echo "$1"; else echo "$2"; fi; }
