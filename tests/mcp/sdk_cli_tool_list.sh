#!/bin/sh
# sdk_cli_tool_list.sh DRAV ROOT [INSPECTOR]: the MCP inspector's CLI lists the tools of
# `drav mcp serve`; its answer equals the result of the hand-written tools/list line.
set -eu
drav=$1
root=$2
inspector=${3:-$root/tests/peers/node_modules/.bin/mcp-inspector}
[ -x "$inspector" ] || { echo "FAIL: $inspector is missing (scripts/install-deps installs it)"; exit 1; }
got=$(env -i PATH="$PATH" HOME="$(mktemp -d)" "$inspector" --cli "$drav" mcp serve --method tools/list 2>/dev/null | jq -S .)
want=$(jq -S .result "$root/tests/fixtures/mcp/tools_list.line")
[ "$got" = "$want" ] || { echo "FAIL: the inspector's tools/list differs"; echo "$got" | head -20; exit 1; }
echo "ok: the inspector's tools/list equals the catalogue"
