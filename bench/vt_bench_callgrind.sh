#!/usr/bin/env bash
# Instructions per byte of terminal_feed and of libvterm's vterm_input_write on each
# payload of vt_bench, counted by callgrind (stable on a loaded machine, unlike MB/s).
#   bench/vt_bench_callgrind.sh [BUILD_DIR]   (default build)
set -euo pipefail
build=${1:-build}
mib=2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
count() {  # engine kind function
  DRAV_VT_BENCH_MIB=$mib valgrind --tool=callgrind --callgrind-out-file="$tmp/out" --toggle-collect="$3" \
    "$build/bench/vt_bench" --benchmark_filter="$1/$2/" --benchmark_min_time=0.000001 2>&1 |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
names=("plain lines" "SGR-heavy text" "cursor redraws")
goals=(60 10 10)  # times fewer instructions per byte than libvterm
targets=()
for kind in 0 1 2; do
  ours=$(count BM_DravGrid $kind 'drav::shell::terminal_feed*')
  theirs=$(count BM_Libvterm $kind vterm_input_write)
  bytes=$((mib << 20))
  awk -v n="${names[$kind]}" -v o="$ours" -v t="$theirs" -v b="$bytes" \
    'BEGIN { printf "%-16s drav %6.1f instr/byte   libvterm %6.1f instr/byte   ratio %.1f\n", n, o / b, t / b, t / o }'
  # The same form as bench/target_line.h prints.
  targets+=("$(awk -v n="${names[$kind]}" -v o="$ours" -v t="$theirs" -v g="${goals[$kind]}" \
    'BEGIN { printf "target VT ingest of %s at %dx libvterm in instructions per byte: %s (%.1fx)", n, g, (t / o >= g ? "met" : "missed"), t / o }')")
done
printf '%s\n' "${targets[@]}"
