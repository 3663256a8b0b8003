#!/bin/bash
# The real window under the X server xvfb-run started: the jobs badge from the relay, a tab
# config written while the window runs in the new-session menu, and a pane running `cat` that
# takes the keys again once the settings window, which covers it, is closed. frame_window_menu.sh TOOL OUT; prints
# key=value lines, screenshots go to OUT.
set -u
TOOL=$1
OUT=$2
export FRAME_WINDOW_STATE="$OUT/state.txt"
. "$(dirname "$0")/frame_window_common.sh"
# The badge: the relay's job count, with no click.
wait_state jobs 2
echo "jobs=$(state jobs)"
import -window root "$OUT/badge.png"

# A tab config written now; the pane moves to another folder, which refreshes the workspace.
dir=$(state configdir)
mkdir -p "$dir" "$HOME/work/sub"
printf 'name = "Written Later"\n' > "$dir/written_later.toml"
xdotool type --delay 20 'cd sub'
xdotool key Return
configs=""
for _ in $(seq 1 100); do
  configs=$(state configs)
  case "$configs" in *"Written Later"*) break ;; esac
  sleep 0.1
done
echo "configs=$configs"
# The new-session button, left of the inbox at the right end.
for _ in $(seq 1 10); do
  click $((WIDTH - 213)) 17
  wait_state menu 1 && break
done
echo "menu=$(state menu)"
sleep 0.5
import -window root "$OUT/menu.png"
# Escape may not reach the menu; the click below the menu closes it then.
xdotool key Escape
wait_state menu 0 20 || { click $((WIDTH / 2)) $((HEIGHT - 48)); wait_state menu 0; }
# A click on the prompt line at the pane's foot gives it the keys again.
click $((WIDTH / 2)) $((HEIGHT - 48))
sleep 0.5

# cat runs in the pane; the settings window opens over it and Escape closes it; what is typed
# then shows in the pane.
xdotool type --delay 20 'cat'
xdotool key Return
sleep 1
xdotool key ctrl+comma
wait_state settings 0
echo "settings=$(state settings)"
import -window root "$OUT/settings_open.png"
xdotool key Escape
wait_state settings -
import -window root -crop "$((WIDTH - 40))x$((HEIGHT - 120))+$((X + 20))+$((Y + 60))" +repage "$OUT/before.png"
echo "block=$(state block)"
xdotool type --delay 30 'hello-cat'
wait_state prompt hello-cat
echo "prompt=$(state prompt)"
sleep 0.5
import -window root -crop "$((WIDTH - 40))x$((HEIGHT - 120))+$((X + 20))+$((Y + 60))" +repage "$OUT/after.png"
import -window root "$OUT/settings_cat.png"
echo "changed=$(compare -metric AE "$OUT/before.png" "$OUT/after.png" null: 2>&1)"
echo "still_settings=$(state settings)"
xdotool key ctrl+d
kill $PID 2>/dev/null
for _ in $(seq 1 100); do kill -0 $PID 2>/dev/null || break; sleep 0.05; done
kill -9 $PID 2>/dev/null
kill $WM 2>/dev/null
