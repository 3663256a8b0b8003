# The review panel opened by its chord in the real window, under the X server xvfb-run started:
# a repository of 10 changed Rust files of 500 added lines each (5,000 diff lines), a fresh Drav
# per trial with its frame log on, the probe pressing Ctrl+Shift+= in the shell pane.
# Usage: bash review_window.sh DRAV_BINARY PROBE_BINARY TRIALS
. "$(dirname "$0")/x_terminals.sh"
DRAV=$1
PROBE=$2
TRIALS=${3:-5}
bench_home terminal
fail() {
  echo "review_window: $1"
  cleanup_bench ${D:-} ${WM:-}
  exit 1
}
xprop -root >/dev/null 2>&1 || fail "no X server on display '${DISPLAY:-}'"
# Each file committed empty, then 500 lines added: every row of a card is an added one.
{
  git init -q -b main && git config user.email bench@example.invalid && git config user.name bench &&
    for f in 0 1 2 3 4 5 6 7 8 9; do : > "m$f.rs"; done &&
    git add -A && git commit -q -m base &&
    for f in 0 1 2 3 4 5 6 7 8 9; do
      awk -v f="$f" 'BEGIN { for (i = 1; i <= 500; i++)
        printf "    let value_%d: u32 = %d; // \"row %d of file %d\"\n", i, i * 7, i, f }' >> "m$f.rs"
    done
} >/dev/null 2>&1 || fail "git could not make the repository"
[ "$(git diff HEAD --numstat | awk '{ s += $1 } END { print s }')" = 5000 ] || fail "the repository holds no 5000-line diff"
start_wm || fail "openbox did not start"
RESULTS=$BENCH_HOME/results
: > "$RESULTS"
for t in $(seq 1 "$TRIALS"); do
  LOG=$BENCH_HOME/frames-$t.log
  DRAV_FRAME_LOG=$LOG "$DRAV" >/dev/null 2>&1 & D=$!
  DW=$(window_of '^Drav$')
  [ -n "$DW" ] || fail "no Drav window"
  wait_settled "$D" 60 >/dev/null
  "$PROBE" --probe "$DW" "$LOG" "$t" >> "$RESULTS" || { cat "$RESULTS"; fail "trial $t measured nothing"; }
  kill $D 2>/dev/null
  wait $D 2>/dev/null
  D=
done
"$PROBE" --report "$RESULTS"; RC=$?
cleanup_bench ${WM:-}
exit $RC
