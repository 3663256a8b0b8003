#!/bin/bash
# Runs the command on a private session bus with a Secret Service (gnome-keyring) whose login
# keyring is unlocked, as a desktop session would have it. Only the command's own output
# reaches standard output: the bus and the services it starts write elsewhere.
set -euo pipefail
if [ "$#" -eq 0 ]; then
  echo "usage: keyring_session.sh CMD [ARGS...]" >&2
  exit 2
fi
# A runtime folder of its own: the daemon's control socket lives there, and sessions of tests
# running side by side must not find one another's daemon.
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
exec 3>&1
dbus-run-session -- bash -c '
  printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  # The login keyring is made in the background; wait until it takes an item (a loaded machine
  # can take many seconds to start the daemon).
  ready=no
  for _ in $(seq 600); do
    if printf x | secret-tool store --label=probe drav-keyring-probe 1 2>/dev/null; then
      secret-tool clear drav-keyring-probe 1 2>/dev/null || true
      ready=yes
      break
    fi
    sleep 0.1
  done
  if [ "$ready" != yes ]; then
    echo "keyring_session.sh: the Secret Service never took an item" >&2
    exit 3
  fi
  exec "$@" >&3' keyring_session "$@" >/dev/null
