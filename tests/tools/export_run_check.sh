#!/usr/bin/env bash
# export_run_check.sh EXPORT_RUN SAVED_JSON
# Exports the saved fixture under a temporary home twice and reads the archives with Info-ZIP
# and python's zipfile.
set -euo pipefail
run=$1 fixture=$2
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
export HOME=$T/home XDG_DATA_HOME=$T/home/.local/share XDG_CONFIG_HOME=$T/home/.config XDG_CACHE_HOME=$T/home/.cache
mkdir -p "$HOME"
for v in $(env | grep -o '^DRAV_[A-Z_]*' || true); do unset "$v"; done
cp "$fixture" "$T/c-7.json"
fail() { echo "FAIL: $*"; exit 1; }

export DRAV_TEST_EXPORT_CONFIRM=1 DRAV_TEST_EXPORT_TO=$T/x.zip
out=$("$run" --saved "$T/c-7.json")
size=$(stat -c %s "$T/x.zip")
if [ "$size" -lt 1024 ]; then want="$size bytes"; else want="$((size / 1024)) KB"; fi
[ "$out" = "Exported to $T/x.zip ($want). Check it for secrets before sharing." ] || fail "line: $out"

names=$(zipinfo -1 "$T/x.zip" | tr '\n' ' ')
[ "$names" = "README.txt conversation.json meta.json transcript.md usage.csv " ] || fail "names: $names"
bad=$(zipinfo "$T/x.zip" | grep '^-' | grep -v ' defN 80-Jan-01 00:00 ' || true)
[ -z "$bad" ] || fail "entries: $bad"
zip -T "$T/x.zip" >/dev/null || fail "zip -T"

/usr/bin/python3 - "$T/x.zip" "$fixture" <<'PY' || fail "python readers"
import csv, io, json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
fixture = open(sys.argv[2], "rb").read()
assert z.read("conversation.json") == fixture, "conversation.json is not the saved file"
meta = json.loads(z.read("meta.json"))
assert meta["conversation_id"] == "c-7" and meta["items"] == 3 and meta["os"] == "linux", meta
assert meta["options"] == {"mask_secrets": False, "replace_paths": False}, meta
rows = list(csv.reader(io.StringIO(z.read("usage.csv").decode())))
assert rows[1][:3] == ["1", "2025-03-07T12:00:00Z", "o3, mini"], rows
md = z.read("transcript.md").decode()
assert md.startswith("# Plan the release\n\n"), md[:40]
assert "## Turn 1 \u2014 ship it [#0]" in md, md
readme = z.read("README.txt").decode()
assert readme.endswith("replace absolute paths and your home folder = off (0 replaced).\n"), readme
PY

out2=$("$run" --saved "$T/c-7.json")
[[ "$out2" == "Exported to $T/x (1).zip ("* ]] || fail "rerun: $out2"
[ "$(stat -c %s "$T/x.zip")" = "$size" ] || fail "the first archive changed"

: > "$T/plain"
out3=$(DRAV_TEST_EXPORT_TO=$T/plain/x.zip "$run" --saved "$T/c-7.json" || true)
[ "$out3" = "Couldn't write the export — tmp_write failed: not a directory" ] || fail "regular parent: $out3"
echo "ok: export-run"
