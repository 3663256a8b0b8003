#!/usr/bin/python3
"""Writes seeded random byte streams built from the sequences the terminal supports.

usage: gen_streams.py --seed N --count N --out DIR [--alt]
With --alt the streams also use the alternate screen (1049) and SU/SD; those go to tmux
rather than pyte. Left out everywhere, where this terminal keeps its own rules: a print
after an SGR on a full row, ECH past the row end, ESC # 8, RIS, cursor moves while a
scroll region is set, and IL/DL (other terminals also return to column 0).
"""
import argparse
import os
import random

COLS, ROWS = 80, 24
CHARS = ["a", "b", "Z", "0", "-", "#", "~", " ", "\u00e9", "\u00fc", "\u20ac"]


def csi(body):
    return "\x1b[" + body


def word(rng, n):
    return "".join(rng.choice(CHARS) for _ in range(n))


def sgr(rng):
    k = rng.randrange(6)
    if k == 5:
        return csi("%dm" % (90 + rng.randrange(8)))
    if k == 0:
        return csi("%d;%dm" % (30 + rng.randrange(8), 40 + rng.randrange(8)))
    if k == 1:
        return csi("38;5;%dm" % rng.randrange(256))
    if k == 2:
        return csi("38;2;%d;%d;%dm" % (rng.randrange(256), rng.randrange(256), rng.randrange(256)))
    return csi("0m") if k == 3 else csi("1m")


def unit(rng, alt):
    r, c = rng.randrange(ROWS), rng.randrange(COLS - 1)
    out = csi("%d;%dH" % (r + 1, c + 1))
    n = rng.randrange(100) if rng.randrange(5) == 0 else rng.randrange(6)
    k = rng.randrange(20 if alt else 17)
    if k < 3:
        out += sgr(rng) + word(rng, rng.randrange(COLS - 1 - c) + 1)
    elif k == 3:
        out += word(rng, rng.randrange(300) + 1)
    elif k == 4:
        out += ("\r\n" if rng.randrange(2) else "\n") + "\n" * rng.randrange(3) + word(rng, 3)
    elif k == 5:
        out += csi("%d%s" % (n, rng.choice("ABCD"))) + word(rng, 1)
    elif k == 6:
        out += csi("%d%s" % (n, rng.choice("EFGd`"))) + word(rng, 1)
    elif k == 7:
        out += csi("%dJ" % rng.randrange(3))
    elif k == 8:
        out += csi("%dK" % rng.randrange(3))
    elif k == 9:
        out += csi("%d%s" % (n, rng.choice("@P")))
    elif k == 10:
        out += "\r" + "\n" * (1 + rng.randrange(40)) + word(rng, 2)
    elif k == 11:
        top, bottom = rng.randrange(ROWS) + 1, rng.randrange(ROWS) + 1
        out += csi("%d;%dr" % (top, bottom)) + csi("%d;1H" % min(top, bottom)) + word(rng, 2)
        for _ in range(rng.randrange(6)):
            j = rng.randrange(4 if alt else 3)
            if j == 0:
                out += "\r\n" + word(rng, 3)
            elif j == 1:
                out += "\x1bM" + word(rng, 1)
            elif j == 2:
                out += "\n" * rng.randrange(30) + word(rng, 2)
            else:
                out += csi("%d%s" % (rng.randrange(4), rng.choice("ST")))
        out += csi("r")
    elif k == 12:
        out += "\x1b7" + csi("5;5H") + "x\x1b8" + word(rng, 1)
    elif k == 13:
        out += csi("%dX" % (1 + rng.randrange(COLS - c)))
    elif k == 14:
        out += "\t" * (1 + rng.randrange(3)) + word(rng, 1)
    elif k == 15:
        out += "\b" * (1 + rng.randrange(3)) + word(rng, 1)
    elif k == 16:
        out += "\x1b]0;title " + word(rng, 4) + "\x07" + word(rng, 2)
    elif k == 17:
        out += csi("%d%s" % (n, rng.choice("ST")))
    else:
        # Into the alternate screen and back; the primary screen and cursor come back.
        out += csi("?1049h") + csi("%d;%dH" % (r + 1, c + 1)) + word(rng, 5)
        if rng.randrange(2):
            out += csi("?1049l")
    return out


def pyte_unit(rng):
    """A unit both this terminal and pyte treat alike (see diff_pyte.py for what is left out)."""
    r, c = rng.randrange(ROWS), rng.randrange(COLS - 1)
    out = csi("%d;%dH" % (r + 1, c + 1))
    n = rng.randrange(100) if rng.randrange(5) == 0 else rng.randrange(6)
    k = rng.randrange(20)
    if k < 3:
        out += sgr(rng) + word(rng, rng.randrange(COLS - 1 - c) + 1)
    elif k == 3:
        out += word(rng, rng.randrange(300) + 1)
    elif k == 4:
        out += ("\r\n" if rng.randrange(2) else "\n") + "\n" * rng.randrange(3) + word(rng, 3)
    elif k == 5:
        out += csi("%d%s" % (n, rng.choice("ABCD"))) + word(rng, 1)
    elif k == 6:
        out += csi("%d%s" % (n, rng.choice("EFGd"))) + word(rng, 1)
    elif k == 7:
        out += csi("%dJ" % rng.randrange(3))
    elif k == 8:
        out += csi("%dK" % rng.randrange(3))
    elif k == 9:
        out += word(rng, 3) + "\r" + csi("%dK" % rng.randrange(3))
    elif k == 10:
        out += csi("%dP" % n)
    elif k == 11:
        out += "\r" + "\n" * (1 + rng.randrange(40)) + word(rng, 2)
    elif k == 12:
        # A region only for this unit, left by a full-screen region rather than a bare CSI r.
        top, bottom = rng.randrange(ROWS) + 1, rng.randrange(ROWS) + 1
        out += csi("%d;%dr" % (top, bottom)) + csi("%d;1H" % min(top, bottom)) + word(rng, 2)
        for _ in range(rng.randrange(6)):
            j = rng.randrange(3)
            if j == 0:
                out += "\r\n" + word(rng, 3)
            elif j == 1:
                out += "\x1bM" + word(rng, 1)
            else:
                out += "\n" * rng.randrange(30) + word(rng, 2)
        out += csi("1;%dr" % ROWS)
    elif k == 13:
        out += "\x1bM" + word(rng, 1)
    elif k == 14:
        out += "\x1b7" + csi("5;5H") + "x\x1b8" + word(rng, 1)
    elif k == 15:
        out += csi("%dX" % (1 + rng.randrange(COLS - c)))
    elif k == 16:
        out += "\t" * (1 + rng.randrange(3)) + word(rng, 1)
    elif k == 17:
        out += "\b" * (1 + rng.randrange(3)) + word(rng, 1)
    elif k == 18:
        out += "\x1b]0;title " + word(rng, 4) + "\x07" + word(rng, 2)
    else:
        out += sgr(rng) + "\r" + word(rng, rng.randrange(20))
    return out


def pyte_stream(rng):
    return "".join(pyte_unit(rng) for _ in range(1 + rng.randrange(40))).encode("utf-8")


def stream(rng, alt):
    text = "".join(unit(rng, alt) for _ in range(1 + rng.randrange(40)))
    if alt:
        text += csi("?1049l")
    return text.encode("utf-8")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--count", type=int, default=100)
    ap.add_argument("--out", required=True)
    ap.add_argument("--alt", action="store_true")
    args = ap.parse_args()
    rng = random.Random(args.seed)
    os.makedirs(args.out, exist_ok=True)
    for i in range(args.count):
        with open(os.path.join(args.out, "gen%03d.bin" % i), "wb") as f:
            f.write(stream(rng, args.alt))


if __name__ == "__main__":
    main()
