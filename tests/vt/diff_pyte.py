#!/usr/bin/python3
"""Differential check against pyte: seeded streams of the sequences both treat alike go
through vt-replay and through pyte; every cell's character and the cursor must agree.

usage: diff_pyte.py [--streams N] [--seed N] [--replay PATH] [--keep DIR]

Left out of the streams, where this terminal keeps its own rules: a print after an SGR on
a full row, ECH past the row end, the alternate screen, SU/SD and ESC # 8; cursor moves
while a scroll region is set (pyte clamps them to the region) and a bare CSI r; IL/DL,
which pyte gets wrong next to empty rows; ICH, whose cells pyte keeps past the right edge;
HPA. Tables and recorded fixtures cover those.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

# pyte comes from Debian's python3-pyte, which only the system interpreter sees.
try:
    import pyte  # noqa: F401
except ImportError:
    if os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3") and os.path.exists("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_streams  # noqa: E402

COLS, ROWS = gen_streams.COLS, gen_streams.ROWS


def pyte_screen(data):
    screen = pyte.Screen(COLS, ROWS)
    pyte.ByteStream(screen).feed(data)
    rows = [line.rstrip(" ") for line in screen.display]
    # pyte's pending wrap leaves the cursor past the last column.
    return rows + ["cursor %d %d" % (screen.cursor.y, min(screen.cursor.x, COLS - 1))]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--streams", type=int, default=1000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--replay", default=os.path.join(here, "..", "..", "build", "tests", "tools", "vt-replay"))
    ap.add_argument("--keep", help="folder for the streams (kept); default a temporary one")
    args = ap.parse_args()

    rng = random.Random(args.seed)
    work = args.keep or tempfile.mkdtemp(prefix="drav-pyte-")
    os.makedirs(work, exist_ok=True)
    streams = []
    with open(os.path.join(work, "files.txt"), "w") as names:
        for i in range(args.streams):
            data = gen_streams.pyte_stream(rng)
            path = os.path.join(work, "s%05d.bin" % i)
            with open(path, "wb") as f:
                f.write(data)
            names.write(path + "\n")
            streams.append((path, data))

    out = subprocess.run(
        [args.replay, "--cols", str(COLS), "--rows", str(ROWS), "--full", "@" + os.path.join(work, "files.txt")],
        check=True, stdout=subprocess.PIPE).stdout.decode("utf-8").split("\n")
    mismatches = 0
    for i, (path, data) in enumerate(streams):
        ours = out[i * (ROWS + 1):(i + 1) * (ROWS + 1)]
        theirs = pyte_screen(data)
        if ours != theirs:
            mismatches += 1
            if mismatches <= 3:
                print("stream %d (%s) differs" % (i, path))
                for r, (a, b) in enumerate(zip(ours, theirs)):
                    if a != b:
                        print("  row %d ours: %r\n  row %d pyte: %r" % (r, a, r, b))
    print("%d streams, %d mismatches" % (args.streams, mismatches))
    if mismatches == 0 and not args.keep:
        shutil.rmtree(work)
    elif mismatches:
        print("streams kept in %s" % work)
    return 1 if mismatches else 0


if __name__ == "__main__":
    sys.exit(main())
