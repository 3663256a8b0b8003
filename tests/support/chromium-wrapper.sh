#!/bin/sh
# Debian's chromium for the browser tests, kept off every network but the loopback pages. It
# execs, so the pid the caller started is the browser's. With DRAV_TEST_CDP_PORT=1 the live
# preview's browser (the one driven over --remote-debugging-pipe) also opens a DevTools port and
# its DevToolsActivePort file, for tests that poke the page from a second client.
port=
if [ "${DRAV_TEST_CDP_PORT-}" = 1 ]; then
  for a in "$@"; do [ "$a" = --remote-debugging-pipe ] && port=--remote-debugging-port=0; done
fi
exec /usr/bin/chromium $port --disable-background-networking --disable-component-update --disable-sync \
  --disable-domain-reliability --no-pings --disable-dev-shm-usage \
  --host-resolver-rules="MAP * ~NOTFOUND, EXCLUDE localhost, EXCLUDE 127.0.0.1" "$@"
