#!/usr/bin/python3
"""Replays byte files into pyte's screen and prints each screen and its cursor.

usage: pyte_screen.py COLS ROWS FILE...   (@LIST reads the file names from LIST, one a line)
For every file: the rows of the screen (trailing blanks removed), then "cursor ROW COL".
A cursor past the last column (pyte's pending wrap) is reported on the last column.
"""
import sys

import pyte


def main():
    cols, rows = int(sys.argv[1]), int(sys.argv[2])
    out = sys.stdout
    paths = []
    for arg in sys.argv[3:]:
        if arg.startswith("@"):
            with open(arg[1:]) as f:
                paths.extend(line.rstrip("\n") for line in f if line.strip())
        else:
            paths.append(arg)
    for path in paths:
        screen = pyte.Screen(cols, rows)
        stream = pyte.ByteStream(screen)
        with open(path, "rb") as f:
            stream.feed(f.read())
        for line in screen.display:
            out.write(line.rstrip(" ") + "\n")
        out.write("cursor %d %d\n" % (screen.cursor.y, min(screen.cursor.x, cols - 1)))


if __name__ == "__main__":
    main()
