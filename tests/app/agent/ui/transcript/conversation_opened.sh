# Sourced by the saved-conversation window scripts.
# Waits up to 90 s for the saved conversation to show, in $OUT/opened.png: the skill pill's fill
# (7,12,44) appears, or, once the view has followed the end past it, the "/plan " mark
# (244,114,182) of the last request. Prints opened=yes or opened=no.
count_of() {
  convert "$OUT/opened.png" -fill black +opaque "rgb($1)" -fill white -opaque "rgb($1)" \
    -format '%[fx:mean*w*h]' info: 2>/dev/null
}
wait_conversation_opened() {
  opened=no
  local end=$((SECONDS + 90)) n m
  while [ "$SECONDS" -lt "$end" ]; do
    sleep 0.2
    import -window root "$OUT/opened.png" 2>/dev/null
    n=$(count_of 7,12,44)
    m=$(count_of 244,114,182)
    { [ "${n%.*}" -gt 500 ] || [ "${m%.*}" -gt 20 ]; } 2>/dev/null && { opened=yes; break; }
  done
  echo "opened=$opened"
}
