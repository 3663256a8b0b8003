#!/usr/bin/python3
"""Writes seeded random byte streams built from the sequences the terminal supports.

usage: gen_streams.py --seed N --count N --out DIR [--alt]
With --alt the streams also use the alternate screen (1049) and SU/SD; those go to tmux
rather than pyte. Left out everywhere, where this terminal keeps its own rules: a print
after an SGR on a full row, ECH past the row end, ESC # 8, RIS, cursor moves while a
scroll region is set, and IL/DL (other terminals also return to column 0).
pyte_stream() gives the narrower set that pyte treats alike (see diff_pyte.py).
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


def sgr(rng, bright=False):
    k = rng.randrange(6 if bright else 5)
    if k == 5:
        return csi("%dm" % (90 + rng.randrange(8)))
    if k == 0:
        return csi("%d;%dm" % (30 + rng.randrange(8), 40 + rng.randrange(8)))
    if k == 1:
        return csi("38;5;%dm" % rng.randrange(256))
    if k == 2:
        return csi("38;2;%d;%d;%dm" % (rng.randrange(256), rng.randrange(256), rng.randrange(256)))
    return csi("0m") if k == 3 else csi("1m")


# The pieces a unit is made of, each given (rng, row, col, count, flavour) after the cursor
# was placed at (row, col). The flavour is "tmux", "alt" (tmux with the alternate screen
# and SU/SD) or "pyte".
def sgr_word(rng, r, c, n, f):
    return sgr(rng, f == "pyte") + word(rng, rng.randrange(COLS - 1 - c) + 1)


def long_word(rng, r, c, n, f):
    return word(rng, rng.randrange(300) + 1)


def newlines(rng, r, c, n, f):
    return ("\r\n" if rng.randrange(2) else "\n") + "\n" * rng.randrange(3) + word(rng, 3)


def cursor_move(rng, r, c, n, f):
    return csi("%d%s" % (n, rng.choice("ABCD"))) + word(rng, 1)


def line_move(rng, r, c, n, f):
    # pyte has no HPA.
    return csi("%d%s" % (n, rng.choice("EFGd" if f == "pyte" else "EFGd`"))) + word(rng, 1)


def erase_display(rng, r, c, n, f):
    return csi("%dJ" % rng.randrange(3))


def erase_line(rng, r, c, n, f):
    return csi("%dK" % rng.randrange(3))


def insert_delete(rng, r, c, n, f):
    return csi("%d%s" % (n, rng.choice("@P")))


def delete_chars(rng, r, c, n, f):
    return csi("%dP" % n)


def erase_after_cr(rng, r, c, n, f):
    return word(rng, 3) + "\r" + csi("%dK" % rng.randrange(3))


def many_lines(rng, r, c, n, f):
    return "\r" + "\n" * (1 + rng.randrange(40)) + word(rng, 2)


def region(rng, r, c, n, f):
    # A region only for this unit. pyte reads a bare CSI r differently, so it gets the
    # full-screen region back instead.
    top, bottom = rng.randrange(ROWS) + 1, rng.randrange(ROWS) + 1
    out = csi("%d;%dr" % (top, bottom)) + csi("%d;1H" % min(top, bottom)) + word(rng, 2)
    for _ in range(rng.randrange(6)):
        j = rng.randrange(4 if f == "alt" else 3)
        if j == 0:
            out += "\r\n" + word(rng, 3)
        elif j == 1:
            out += "\x1bM" + word(rng, 1)
        elif j == 2:
            out += "\n" * rng.randrange(30) + word(rng, 2)
        else:
            out += csi("%d%s" % (rng.randrange(4), rng.choice("ST")))
    return out + (csi("1;%dr" % ROWS) if f == "pyte" else csi("r"))


def reverse_index(rng, r, c, n, f):
    return "\x1bM" + word(rng, 1)


def save_restore(rng, r, c, n, f):
    return "\x1b7" + csi("5;5H") + "x\x1b8" + word(rng, 1)


def erase_chars(rng, r, c, n, f):
    return csi("%dX" % (1 + rng.randrange(COLS - c)))


def tabs(rng, r, c, n, f):
    return "\t" * (1 + rng.randrange(3)) + word(rng, 1)


def backspaces(rng, r, c, n, f):
    return "\b" * (1 + rng.randrange(3)) + word(rng, 1)


def title(rng, r, c, n, f):
    return "\x1b]0;title " + word(rng, 4) + "\x07" + word(rng, 2)


def scroll(rng, r, c, n, f):
    return csi("%d%s" % (n, rng.choice("ST")))


def sgr_after_cr(rng, r, c, n, f):
    return sgr(rng, True) + "\r" + word(rng, rng.randrange(20))


def alt_screen(rng, r, c, n, f):
    # Into the alternate screen and back; the primary screen and cursor come back.
    out = csi("?1049h") + csi("%d;%dH" % (r + 1, c + 1)) + word(rng, 5)
    if rng.randrange(2):
        out += csi("?1049l")
    return out


TMUX = [sgr_word] * 3 + [long_word, newlines, cursor_move, line_move, erase_display, erase_line,
                         insert_delete, many_lines, region, save_restore, erase_chars, tabs, backspaces, title]
ALT = TMUX + [scroll, alt_screen, alt_screen]
PYTE = [sgr_word] * 3 + [long_word, newlines, cursor_move, line_move, erase_display, erase_line,
                         erase_after_cr, delete_chars, many_lines, region, reverse_index, save_restore,
                         erase_chars, tabs, backspaces, title, sgr_after_cr]


def unit(rng, flavour):
    r, c = rng.randrange(ROWS), rng.randrange(COLS - 1)
    out = csi("%d;%dH" % (r + 1, c + 1))
    n = rng.randrange(100) if rng.randrange(5) == 0 else rng.randrange(6)
    pieces = {"tmux": TMUX, "alt": ALT, "pyte": PYTE}[flavour]
    return out + pieces[rng.randrange(len(pieces))](rng, r, c, n, flavour)


def stream(rng, alt):
    flavour = "alt" if alt else "tmux"
    text = "".join(unit(rng, flavour) for _ in range(1 + rng.randrange(40)))
    if alt:
        text += csi("?1049l")
    return text.encode("utf-8")


def pyte_stream(rng):
    return "".join(unit(rng, "pyte") for _ in range(1 + rng.randrange(40))).encode("utf-8")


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
