#!/usr/bin/python3
"""A scripted language server for the client's tests; it shares no code with the client.

fake_lsp.py --script S --log L

S is a JSON file: a list of steps run in order, each an object with one key:
  {"send": "text"}       raw bytes (the text encoded as latin-1, so "\\u0000".."\\u00ff" are bytes)
  {"frame": value}       value as JSON, framed with Content-Length
  {"wait": "method"}     until a message with that method has been received
  {"reply_initialize": value}   waits for "initialize", then sends {"id": 1, "jsonrpc": "2.0"} + value
  {"spawn_worker": true} starts a child in this process group that ignores SIGTERM
  {"ignore_term": true}  ignores SIGTERM from now on
  {"hang": true}         sleeps forever
  {"exit": code}         ends at once
After the last step the server keeps reading until its input ends.
Every byte received is kept in L (rewritten whole through a temporary name, so a reader never
sees half of it); L.msgs holds one received message per line.
"""
import json
import os
import signal
import subprocess
import sys
import threading
import time

args = sys.argv[1:]
script = json.load(open(args[args.index("--script") + 1]))
log = args[args.index("--log") + 1]

received = bytearray()
messages = []
cond = threading.Condition()


def publish():
    for path, data in ((log, bytes(received)), (log + ".msgs", "".join(json.dumps(m) + "\n" for m in messages).encode())):
        tmp = path + ".tmp"
        with open(tmp, "wb") as f:
            f.write(data)
        os.replace(tmp, path)


def parse_frames(buf):
    out = []
    while True:
        end = buf.find(b"\r\n\r\n")
        if end < 0:
            return out, buf
        length = None
        for line in buf[:end].split(b"\r\n"):
            if line.startswith(b"Content-Length: "):
                length = int(line[16:])
        if length is None or len(buf) < end + 4 + length:
            return out, buf
        out.append(json.loads(buf[end + 4:end + 4 + length].decode("utf-8")))
        buf = buf[end + 4 + length:]


def reader():
    pending = b""
    fd = sys.stdin.buffer.fileno()
    while True:
        chunk = os.read(fd, 65536)
        if not chunk:
            break
        with cond:
            received.extend(chunk)
            pending += chunk
            got, pending = parse_frames(pending)
            messages.extend(got)
            publish()
            cond.notify_all()
    with cond:
        publish()


def send(data):
    os.write(sys.stdout.buffer.fileno(), data)


def frame(value):
    body = json.dumps(value, separators=(",", ":")).encode("utf-8")
    send(b"Content-Length: %d\r\n\r\n" % len(body) + body)


def wait_for(method):
    with cond:
        while not any(m.get("method") == method for m in messages):
            cond.wait(1)


publish()
t = threading.Thread(target=reader, daemon=True)
t.start()
for step in script:
    (key, value), = step.items()
    if key == "send":
        send(value.encode("latin-1"))
    elif key == "frame":
        frame(value)
    elif key == "wait":
        wait_for(value)
    elif key == "reply_initialize":
        wait_for("initialize")
        frame(dict({"id": 1, "jsonrpc": "2.0"}, **value))
    elif key == "spawn_worker":
        subprocess.Popen(["/bin/sh", "-c", "trap '' TERM; while :; do sleep 1; done"])
    elif key == "ignore_term":
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
    elif key == "hang":
        while True:
            time.sleep(3600)
    elif key == "exit":
        os._exit(value)
t.join()
