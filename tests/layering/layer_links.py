#!/usr/bin/python3
"""Names each call from a library into one above it.

Usage: layer_links.py NAME=ARCHIVE[:LOWER,LOWER...] ...

Each archive may call into itself, the archives it lists as lower, and what is none of ours (the
system's libraries). The program's own link takes every archive at once and so resolves a call
that goes upwards; a program that links only the lower archive (a fuzz target) then fails.
"""
import subprocess
import sys


def symbols(archive, which):
    out = subprocess.run(["nm", "-g", "--format=posix", which, archive], capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit(f"nm failed on {archive}: {out.stderr.strip()}")
    names = set()
    for line in out.stdout.splitlines():
        parts = line.split()
        # Member headers ("lib.a[obj.o]:") and blank lines carry no symbol.
        if len(parts) >= 2 and not parts[0].endswith(":"):
            names.add(parts[0])
    return names


def demangled(names):
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True)
    return out.stdout.splitlines() if out.returncode == 0 else list(names)


def main(args):
    layers = {}
    for arg in args:
        name, _, rest = arg.partition("=")
        archive, _, lower = rest.partition(":")
        layers[name] = (archive, [l for l in lower.split(",") if l])
    if not layers:
        sys.exit("no archive given")
    defined = {n: symbols(a, "--defined-only") for n, (a, _) in layers.items()}
    breaches = []
    for name, (archive, lower) in layers.items():
        allowed = set(defined[name])
        for l in lower:
            if l not in defined:
                sys.exit(f"{name} names an unknown lower layer {l}")
            allowed |= defined[l]
        missing = symbols(archive, "--undefined-only") - allowed
        for other, names in defined.items():
            if other == name or other in lower:
                continue
            upward = sorted(missing & names)
            for text in demangled(upward):
                breaches.append(f"{name} calls into {other}: {text}")
    print(f"checked {len(layers)} archives")
    for b in breaches:
        print(b)
    if breaches:
        print(f"{len(breaches)} calls go upwards")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
