# Test peer: puts its terminal in raw mode, optionally turns bracketed paste on, then appends
# every byte it reads, as hex, to the file named first.
import os
import sys
import tty

tty.setraw(0)
if sys.argv[2] == "on":
    os.write(1, b"\x1b[?2004h")
os.write(1, b"READY\r\n")
with open(sys.argv[1], "a") as out:
    while True:
        data = os.read(0, 4096)
        if not data:
            break
        out.write(data.hex())
        out.flush()
