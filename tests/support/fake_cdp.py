#!/usr/bin/python3
"""A scripted DevTools endpoint on loopback, for tests of the live preview's client.

Usage: fake_cdp.py --script FILE --log FILE

Prints "listening PORT" once bound. Each WebSocket connection, at any path, runs the script's
"steps" in order, then (when "auto" is true) answers every further command: Target.createTarget
with {"targetId": "T1"}, Target.attachToTarget with {"sessionId": "S1"}, Page.captureScreenshot
with the script's "screenshot" (Base64 PNG) when given, everything else with {}. Every text
message received is logged as one line of the log file, flushed at once, after a line
"CONNECT <path>" for the connection itself.

Steps:
  {"answer": "Method", "result": {...}}   wait for that command (answering others as "auto"
                                          does when it is on), then reply by its id
  {"answer": "Method", "error": {...}}    reply with an error member instead
  {"answer": "Method", "id": "float"}     reply with the id written as a fraction (3 -> 3.0),
                                          "negative" for -1; then the real reply follows
  {"answer": "Method", "silent": true}    wait for it and say nothing
  {"answer": ..., "before": [v, ...]}     send these messages first, then the reply
  {"ping": true}                          a WebSocket ping; logs "PONG" once it is answered
  {"send": <JSON value>}                  one text message holding the value
  {"send_text": "raw"}                    one text message as given
  {"huge": N}                             the header of a text frame of N bytes and a
                                          megabyte of it, then nothing more
  {"sleep_ms": N}
  {"close": true}                         a clean close, then end
"""
import argparse
import asyncio
import json
import sys

import websockets


def auto_result(script, method):
    if method == "Target.createTarget":
        return {"targetId": "T1"}
    if method == "Target.attachToTarget":
        return {"sessionId": "S1"}
    if method == "Page.captureScreenshot" and "screenshot" in script:
        return {"data": script["screenshot"]}
    return {}


async def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--script", required=True)
    ap.add_argument("--log", required=True)
    args = ap.parse_args()
    with open(args.script) as f:
        script = json.load(f)
    log = open(args.log, "a", buffering=1)

    async def receive(ws):
        text = await ws.recv()
        if isinstance(text, bytes):
            return None
        log.write(text + "\n")
        log.flush()
        try:
            return json.loads(text)
        except ValueError:
            return None

    async def reply_auto(ws, msg):
        if script.get("auto") and isinstance(msg, dict) and "id" in msg:
            await ws.send(json.dumps({"id": msg["id"], "result": auto_result(script, msg.get("method"))}))

    async def handler(ws, *_):
        log.write("CONNECT %s\n" % ws.path)
        log.flush()
        try:
            for step in script.get("steps", []):
                if "answer" in step:
                    while True:
                        msg = await receive(ws)
                        if isinstance(msg, dict) and msg.get("method") == step["answer"]:
                            break
                        await reply_auto(ws, msg)
                    if step.get("silent"):
                        continue
                    mid = msg["id"]
                    for v in step.get("before", []):
                        await ws.send(json.dumps(v))
                    if step.get("id") == "float":
                        await ws.send('{"id": %d.0, "result": {"wrong": true}}' % mid)
                    elif step.get("id") == "negative":
                        await ws.send('{"id": -1, "result": {"wrong": true}}')
                    if "error" in step:
                        await ws.send(json.dumps({"id": mid, "error": step["error"]}))
                    else:
                        await ws.send(json.dumps({"id": mid, "result": step.get("result", {})}))
                elif "send" in step:
                    await ws.send(json.dumps(step["send"]))
                elif "send_text" in step:
                    await ws.send(step["send_text"])
                elif "huge" in step:
                    n = step["huge"]
                    ws.transport.write(bytes([0x81, 127]) + n.to_bytes(8, "big") + b"x" * (1 << 20))
                    await asyncio.sleep(30)
                elif step.get("ping"):
                    waiter = await ws.ping()
                    await asyncio.wait_for(waiter, 20)
                    log.write("PONG\n")
                    log.flush()
                elif "sleep_ms" in step:
                    await asyncio.sleep(step["sleep_ms"] / 1000)
                elif step.get("close"):
                    await ws.close()
                    return
            while True:
                msg = await receive(ws)
                await reply_auto(ws, msg)
        except websockets.ConnectionClosed:
            pass

    async with websockets.serve(handler, "127.0.0.1", 0, max_size=None) as server:
        port = server.sockets[0].getsockname()[1]
        print("listening %d" % port, flush=True)
        await asyncio.Future()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
