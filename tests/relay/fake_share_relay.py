#!/usr/bin/python3
"""Loopback stand-in for the relay's share and jobs endpoints.

The title of a share request picks the answer: "ok" 201 with a url, "auth" 401, "big" 413,
"refuse" 500 with a message, "nourl" 200 without url, "slow-N" waits N tenths of a second
and then answers 201 with a url naming N. Prints "listening PORT" once it serves.
"""
import json
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, status, body):
        data = json.dumps(body).encode()
        self.send_response(status)
        self.send_header("content-type", "application/json")
        self.send_header("content-length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        if self.path == "/v1/jobs":
            self.answer(200, {"jobs": []})
        else:
            self.answer(404, {"error": "no such path"})

    def do_POST(self):
        length = int(self.headers.get("content-length", "0"))
        body = json.loads(self.rfile.read(length) or b"{}")
        if self.path != "/v1/share":
            self.answer(404, {"error": "no such path"})
            return
        title = body.get("title", "")
        port = self.server.server_address[1]
        if title == "ok":
            self.answer(201, {"url": "http://127.0.0.1:%d/s/abc" % port})
        elif title == "auth":
            self.answer(401, {"error": "unauthorized"})
        elif title == "big":
            self.answer(413, {"error": "too large"})
        elif title == "refuse":
            self.answer(500, {"message": "share store is down"})
        elif title == "nourl":
            self.answer(200, {})
        elif title.startswith("slow-"):
            n = int(title[5:])
            time.sleep(n / 10.0)
            self.answer(201, {"url": "http://127.0.0.1:%d/s/%d" % (port, n)})
        else:
            self.answer(400, {})


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print("listening %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
