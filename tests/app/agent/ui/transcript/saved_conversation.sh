# Sourced by the saved-conversation window scripts.
. "$(dirname "$0")/../../../../support/start_drav.sh"
. "$(dirname "$0")/../window_signs.sh"

# open_at_the_shell DRAV OUT FIXTURE: puts FIXTURE among the local account's saved conversations,
# starts drav and leaves its agent prompt for the shell with Escape. Sets WX WY WW WH and PX (the
# window's middle column); prints left=yes or left=no.
open_at_the_shell() {
  local folder="$XDG_DATA_HOME/drav/accounts/local/conversations"
  mkdir -p "$folder"
  cp "$3" "$folder/fix-the-flaky-build.json"
  start_agent_window "$1" "$2"
  PX=$((WX + WW / 2))
  # Each look takes a screenshot, which is slow on a loaded machine: the waits go by the clock.
  # The prompt box drawn is the sign that the pane takes the key; one Escape leaves it for the
  # shell, whose prompt then shows.
  await 60 '[ "$(rows_of $PX "22 22 22")" -gt 20 ]' || echo "prompt_box=no"
  xdotool key Escape
  left=no
  await 60 '[ "$(rows_of $PX "30 30 30")" -gt 60 ]' && left=yes
  echo "left=$left"
}

# Waits up to 90 s for the saved conversation to show on the screen: the skill pill's fill
# (7,12,44) appears, or, once the view has followed the end past it, the "/plan " mark
# (244,114,182) of the last request. Prints opened=yes or opened=no.
# Pixels of one colour ("R G B") on the whole screen (the area is clipped to it).
count_of() {
  # shellcheck disable=SC2086
  xpixels count 100000x100000+0+0 $1 | cut -d' ' -f1
}
wait_conversation_opened() {
  opened=no
  local end=$((SECONDS + 90)) n m
  while [ "$SECONDS" -lt "$end" ]; do
    sleep 0.2
    n=$(count_of "7 12 44")
    m=$(count_of "244 114 182")
    { [ "${n%.*}" -gt 500 ] || [ "${m%.*}" -gt 20 ]; } 2>/dev/null && { opened=yes; break; }
  done
  echo "opened=$opened"
}
