#!/bin/sh
# serve_cli.sh DRAV: the command line of `drav mcp serve`, byte for byte.
set -u
drav=$1
fail() { echo "FAIL: $1"; exit 1; }
home=$(mktemp -d)
export HOME="$home" XDG_DATA_HOME="$home/data" DRAV_SUPPORT_LOG=0
got=$(printf '{"jsonrpc":"2.0","id":"a","method":"ping"}\n' | "$drav" mcp serve 2>/dev/null | od -An -c | tr -s ' ')
want=$(printf '{"id":"a","jsonrpc":"2.0","result":{}}\n' | od -An -c | tr -s ' ')
[ "$got" = "$want" ] || fail "ping answer: $got"
usage=$("$drav" mcp serve --help 2>&1 >/dev/null); code=$?
[ $code -eq 0 ] || fail "--help exits $code"
[ "$(printf '%s\n' "$usage" | wc -l)" -eq 11 ] || fail "usage has $(printf '%s\n' "$usage" | wc -l) lines"
printf '%s\n' "$usage" | grep -qx '  DRAV_MCP_TASK_MAX_SECS one task'"'"'s time limit (default 3600)' || fail "usage column"
[ -z "$("$drav" mcp serve --help 2>/dev/null)" ] || fail "usage on standard output"
"$drav" mcp >/dev/null 2>&1; code=$?
[ $code -eq 2 ] || fail "bare mcp exits $code"
out=$(printf '{"jsonrpc":"1.0","id":4}\nnot json\n' | "$drav" mcp serve 2>"$home/err")
[ "$out" = '{"error":{"code":-32600,"message":"not a JSON-RPC 2.0 message"},"id":4,"jsonrpc":"2.0"}' ] || fail "jsonrpc 1.0: $out"
grep -q '^drav-mcp: ignored a line that is not JSON-RPC (not JSON: ' "$home/err" || fail "no note for not json"
rm -rf "$home"
echo "ok: drav mcp serve's command line"
