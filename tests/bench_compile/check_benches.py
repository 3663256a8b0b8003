#!/usr/bin/python3
"""Compiles every benchmark source with its own flags, without code or a link, so that a change
that breaks a bench fails the suite even though no test runs the benches.

  check_benches.py BUILD_DIR SOURCE_DIR            every bench/*_bench.cpp of the tree
  check_benches.py BUILD_DIR SOURCE_DIR --as NAME FILE   FILE with the flags of bench NAME
"""
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys


def syntax_command(entry, source=None):
    words = shlex.split(entry["command"])
    # The build's launcher (ccache under `cmake -E env ...`) caches nothing for a syntax check.
    compiler = next(i for i, w in enumerate(words) if w.endswith(("c++", "g++", "clang++")) and "ccache" not in w)
    out, skip = [], False
    for w in words[compiler + 1:]:
        if skip:
            skip = False
            continue
        if w in ("-o", "-MT", "-MF"):
            skip = True
            continue
        if w in ("-c", "-MD") or w == entry["file"]:
            continue
        out.append(w)
    return [words[compiler]] + out + ["-fsyntax-only", source or entry["file"]]


def main():
    build, top = sys.argv[1], os.path.realpath(sys.argv[2])
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    bench_dir = os.path.join(top, "bench") + os.sep
    benches = {os.path.basename(e["file"]): e for e in entries
               if os.path.realpath(e["file"]).startswith(bench_dir) and e["file"].endswith("_bench.cpp")}
    if len(sys.argv) == 6 and sys.argv[3] == "--as":
        jobs = [(sys.argv[5], syntax_command(benches[sys.argv[4] + ".cpp"], sys.argv[5]), build)]
    else:
        on_disk = sorted(n for n in os.listdir(bench_dir) if n.endswith("_bench.cpp"))
        missing = [n for n in on_disk if n not in benches]
        if missing:
            print("benches the build does not know (configure again):", " ".join(missing))
            return 1
        jobs = [(n, syntax_command(benches[n]), benches[n]["directory"]) for n in on_disk]

    def run(job):
        name, cmd, cwd = job
        r = subprocess.run(cmd, cwd=cwd, capture_output=True, text=True)
        return name, r.returncode, r.stderr

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, os.cpu_count() or 1)) as pool:
        for name, rc, err in pool.map(run, jobs):
            if rc != 0:
                failed += 1
                print(f"{name} does not compile:\n{err}")
    print(f"{len(jobs) - failed} of {len(jobs)} benches compile")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
