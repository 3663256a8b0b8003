#!/usr/bin/python3
"""Does one thing to the preview's page from a second DevTools client, for tests.

Usage: cdp_poke.py --port-file FILE --action crash|close|eval [--expression JS]

Reads the browser's DevToolsActivePort, finds the page target that is not about:blank (or the
only page), and sends Page.crash on an attached session or Target.closeTarget, or evaluates the
expression in the page. Prints "done", or for eval "value=" and the value as JSON on one line.
"""
import argparse
import asyncio
import json

import websockets


async def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port-file", required=True)
    ap.add_argument("--action", choices=["crash", "close", "eval"], required=True)
    ap.add_argument("--expression", default="")
    args = ap.parse_args()
    with open(args.port_file) as f:
        lines = f.read().splitlines()
    url = "ws://127.0.0.1:%d%s" % (int(lines[0].strip()), lines[1].strip())
    async with websockets.connect(url, max_size=None) as ws:
        next_id = 0

        async def call(method, params=None, session=None):
            nonlocal next_id
            next_id += 1
            msg = {"id": next_id, "method": method, "params": params or {}}
            if session:
                msg["sessionId"] = session
            await ws.send(json.dumps(msg))
            while True:
                reply = json.loads(await ws.recv())
                if reply.get("id") == next_id:
                    return reply

        targets = (await call("Target.getTargets"))["result"]["targetInfos"]
        pages = [t for t in targets if t["type"] == "page"]
        page = next((t for t in pages if t["url"] != "about:blank"), pages[0])
        if args.action == "eval":
            attached = await call("Target.attachToTarget", {"targetId": page["targetId"], "flatten": True})
            session = attached["result"]["sessionId"]
            got = await call("Runtime.evaluate", {"expression": args.expression, "returnByValue": True}, session)
            print("value=" + json.dumps(got.get("result", {}).get("result", {}).get("value")), flush=True)
            return
        if args.action == "close":
            await call("Target.closeTarget", {"targetId": page["targetId"]})
        else:
            attached = await call("Target.attachToTarget", {"targetId": page["targetId"], "flatten": True})
            session = attached["result"]["sessionId"]
            next_id += 1
            await ws.send(json.dumps({"id": next_id, "method": "Page.crash", "params": {}, "sessionId": session}))
            await asyncio.sleep(0.5)
    print("done", flush=True)


if __name__ == "__main__":
    asyncio.run(main())
