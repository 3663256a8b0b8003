# Sourced by the real-window scripts, under the X server xvfb-run started.
# start_drav DRAV OUT SETTINGS_JSON: writes the settings, starts openbox ($WM) and drav ($PID,
# its output in OUT/drav.log), waits for its window ($win) and activates it; prints
# "window=yes" when it came, else stops both and exits 1.
start_drav() {
  local conf="${APPDATA:+$APPDATA/drav/config}"
  conf="${conf:-$HOME/.drav}"
  mkdir -p "$conf" "$HOME/work"
  printf '%s' "$3" > "$conf/settings.json"
  cd "$HOME/work" || exit 1
  openbox >/dev/null 2>&1 &
  WM=$!
  "$1" >"$2/drav.log" 2>&1 &
  PID=$!
  win=""
  for _ in $(seq 1 300); do
    win=$(xdotool search --name '^Drav$' 2>/dev/null | head -1)
    [ -n "$win" ] && break
    sleep 0.1
  done
  echo "window=${win:+yes}"
  [ -z "$win" ] && { kill $PID $WM; exit 1; }
  xdotool windowactivate --sync "$win" >/dev/null 2>&1
}
