# Sourced by window scripts that mount file systems of their own.
# own_mount_namespace "$@": runs the calling script again in a mount namespace of its own (and a
# user namespace's too when not run as root), so what it mounts is gone when it ends; returns at
# once inside that namespace.
own_mount_namespace() {
  [ -n "${DRAV_IN_MOUNT_NS:-}" ] && return 0
  local as_root=()
  [ "$EUID" -ne 0 ] && as_root=(-r)
  exec unshare "${as_root[@]}" -m --propagation private env DRAV_IN_MOUNT_NS=1 bash "$0" "$@"
}
