#!/bin/sh
# Debian's chromium for the browser tests, kept off every network but the loopback pages. It
# execs, so the pid the caller started is the browser's.
exec /usr/bin/chromium --disable-background-networking --disable-component-update --disable-sync \
  --disable-domain-reliability --no-pings --disable-dev-shm-usage \
  --host-resolver-rules="MAP * ~NOTFOUND, EXCLUDE localhost, EXCLUDE 127.0.0.1" "$@"
