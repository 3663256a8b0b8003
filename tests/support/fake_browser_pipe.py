#!/usr/bin/python3
"""The stand-in browser's DevTools pipe: NUL-ended JSON messages read on fd 3, answers written
on fd 4, as a browser started with --remote-debugging-pipe does.

With FAKE_CDP_PORT set, every message goes on to the fake DevTools server there
(ws://127.0.0.1:PORT/devtools/browser/fake-PID) and its messages come back; a close of either
side ends the other. Without it, every command is answered with an empty result.
"""
import asyncio
import json
import os
import signal

import websockets


def messages(buf):
    while b"\0" in buf[0]:
        msg, buf[0] = buf[0].split(b"\0", 1)
        yield msg


def answer_alone():
    buf = [b""]
    while True:
        data = os.read(3, 65536)
        if not data:
            return
        buf[0] += data
        for msg in messages(buf):
            try:
                cid = json.loads(msg).get("id")
            except ValueError:
                continue
            os.write(4, json.dumps({"id": cid, "result": {}}).encode() + b"\0")


async def bridge(port):
    url = "ws://127.0.0.1:%s/devtools/browser/fake-%d" % (port, os.getpid())
    loop = asyncio.get_running_loop()
    async with websockets.connect(url, max_size=None) as ws:
        async def up():
            buf = [b""]
            while True:
                data = await loop.run_in_executor(None, os.read, 3, 65536)
                if not data:
                    await ws.close()
                    return
                buf[0] += data
                for msg in messages(buf):
                    await ws.send(msg.decode())

        async def down():
            try:
                async for m in ws:
                    os.write(4, (m.encode() if isinstance(m, str) else m) + b"\0")
            except websockets.ConnectionClosed:
                pass
            os.close(4)

        done, _ = await asyncio.wait([asyncio.ensure_future(up()), asyncio.ensure_future(down())],
                                     return_when=asyncio.FIRST_COMPLETED)
    os._exit(0)


# Ended as a browser is (SIGTERM, then SIGKILL after a grace), it still passes on what it was
# sent last, as a browser reads its pipe to the end.
signal.signal(signal.SIGTERM, signal.SIG_IGN)
if os.environ.get("FAKE_CDP_PORT"):
    asyncio.run(bridge(os.environ["FAKE_CDP_PORT"]))
else:
    answer_alone()
