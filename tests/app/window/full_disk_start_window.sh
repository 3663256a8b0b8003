#!/bin/bash
# A start whose cache folder sits on a full disk: in a mount namespace of its own (a user
# namespace's too when not run as root),
# a 2 MB tmpfs is mounted at $HOME/full-cache, filled to its last block and made the XDG cache
# folder, where the GL driver keeps its shader cache.
#   FULL_DISK_MODE=start|signal full_disk_start_window.sh DRAV OUT
# Prints "free_blocks=" (the tmpfs's free blocks once filled), "window=yes" once the window
# draws (start_drav), then:
# MODE start: "alive=yes" when drav still runs 5 s after its first frame, "cache_files=" (what
#   the driver left in the cache folder) and "log=" with the support log's shader cache line.
# MODE signal: drav is sent FATAL_SIGNAL (BUS by default); "ended=yes" once it is gone within
#   FATAL_WAIT tenths of a second (100 by default) and "stderr=" with its last line on standard
#   error.
set -u
. "$(dirname "$0")/../../support/mount_namespace.sh"
own_mount_namespace "$@"
DRAV=$1
OUT=$2
MODE=${FULL_DISK_MODE:-start}
. "$(dirname "$0")/../../support/start_drav.sh"
CACHE=$HOME/full-cache
mkdir -p "$CACHE"
mount -t tmpfs -o size=2m tmpfs "$CACHE" || { echo "mount=no"; exit 1; }
dd if=/dev/zero of="$CACHE/fill" bs=4k 2>/dev/null
echo "free_blocks=$(stat -f -c %a "$CACHE")"
export XDG_CACHE_HOME=$CACHE
start_drav "$DRAV" "$OUT" '{}'
case $MODE in
  start)
    alive=yes
    for _ in $(seq 1 50); do
      kill -0 $PID 2>/dev/null || { alive=no; break; }
      sleep 0.1
    done
    echo "alive=$alive"
    echo "cache_files=$(cd "$CACHE" && find . -mindepth 1 -path ./openbox -prune -o -print | sort | tr '\n' ' ')"
    echo "log=$(find "$HOME" -path "$CACHE" -prune -o -name support.log -print0 | xargs -0 -r grep -h shader_cache | head -1)"
    import -window root "$OUT/full-disk-start.png" 2>/dev/null
    stop_drav
    ;;
  signal)
    kill -"${FATAL_SIGNAL:-BUS}" $PID
    wait_until '! kill -0 $PID 2>/dev/null' "${FATAL_WAIT:-100}" && echo "ended=yes"
    echo "stderr=$(grep -a -v '^$' "$OUT/drav.log" | tail -1)"
    kill $WM 2>/dev/null
    ;;
esac
umount "$CACHE"
echo "done=yes"
