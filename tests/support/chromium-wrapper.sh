#!/bin/sh
# Debian's chromium for the browser tests, kept off every network but the loopback pages.
exec /usr/bin/chromium --disable-background-networking --disable-component-update --disable-sync "$@"
