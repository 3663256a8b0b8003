#!/usr/bin/python3
"""A scripted stand-in for the relay service, for tests on loopback only.

Usage: fake_relay.py --scenario FILE --log FILE [--tls CERT KEY] [--host 127.0.0.1|127.0.0.2|::1]

Prints "listening PORT" once bound. Each web-socket connection to /v1/turn takes the next
entry of the scenario's "connections" (the last one repeats); any other request, of any
method, is answered from "http" by method and path. Everything received is logged as JSON
lines. An unmet expectation makes the process exit non-zero when it is stopped (SIGTERM).

Connection entry:
  {"upgrade": {"status": 101, "protocol": "23" or null, "headers": {"K": "V"}},
   "steps": [step, ...]}
  {"upgrade": {"raw": "HTTP/1.1 101 ...\r\n\r\n"}} answers the upgrade with exactly that text
  and ends the connection (a broken handshake).
Steps:
  {"send": <JSON value>}            one text message holding the value, compact
  {"send_text": "raw"}              one text message as given
  {"send_text_size": N}             one text message of N bytes (a JSON string)
  {"send_binary": "text"}           one binary message
  {"ws_ping": "data"}               a web-socket ping
  {"expect": "type", "match": {...}, "timeout_ms": 5000, "log_wait": false}
                                    wait for a client text frame of that type whose members
                                    include the given ones; other frames are kept for later;
                                    with log_wait, log how long the wait took ("met")
  {"expect_close": true, "timeout_ms": 5000}   wait for the client's Close frame
  {"echo_last_as_notice": true}     send a notice status whose message is the last expected frame
  {"sleep_ms": N}                   wait, still reading
  {"pause_reading": true}           stop reading the socket from now on
  {"repeat": N, "steps": [...]}     run the steps N times
  {"close": true}                   a clean Close handshake, then end
  {"abort": true}                   reset the connection (RST)
  {"cut": true}                     send the start of a frame, then end the connection
After the last step the connection stays open until the client closes it.
Account mode: a scenario's "account" object turns on the stateful account resources of
account_fake.py (their /__fake/ control paths included); they answer before "http".
HTTP entry: {"method": "POST", "path": "/v1/x", "status": 200, "headers": {}, "body": "", "delay_ms": 0}
  "path_prefix" in place of "path" matches every path that starts with it; "answers": a list of
  {"status", "body", "headers", "delay_ms"} given in turn to the entry's requests (the last repeats).
  Also in an entry or answer: "body_file": a file whose bytes are the body; "if_none_match": true
  answers 304 without a body when the request's if-none-match equals the answer's etag header;
  "chunk_bytes" and "chunk_delay_ms" send the body in pieces with a pause before each;
  "reset_after": N sends the head and N bytes of the body, then resets the connection.

Conversations, shares, jobs and leases ("account" in the scenario, after account_fake.py and
the "http" entries) are kept as state, after percent-decoding the path. Every request needs
"authorization: Bearer <token>" (else 401). Logged: "account" lines with the decoded path and,
for a PUT of a conversation, the stored body.
  "token": "tok"
  "faults": [{"method", "path" | "path_prefix", "status", "body", "delay_ms", "drop": true,
              "times": 1}]            consumed in order before the modules answer; "drop" closes
                                      the connection without an answer
  "conversations": {"<id>": {"updated_at": N, "body": "<file text>"}}   list and fetch; a PUT
                                      stores the file (gunzipped) and its updated_at
  "list_extra": [entries]             added to the list answer as they are
  "bomb": {"<id>": N}                 the fetch of that id answers a gzip of N zero bytes
  "not_stored": ["<id>"]              the PUT answers 200 {"stored": false}
  "leased": {"<id>": {"holder": .., "expires_at": N}}   the PUT answers 409 reason "leased"
  "delete": {"<id>": status}          DELETE answers (default 204)
  "share": {"status": 201, "body": {...}}               POST /v1/share (default 201 with a url)
  "jobs": {"<id>": record}            GET /v1/jobs/<id>; GET /v1/jobs lists "jobs_list" or them
  "create": {"status", "body"}        POST /v1/jobs (default 201 {"id":"job-1","state":"queued"})
  "launch": {"status", "body"}        POST /v1/jobs/<id>/launch (default 200 {"task_arn": ..});
                                      a launch sets the job's state to "running"
  "repo_token": {"status", "body"}    POST /v1/jobs/<id>/repo-token (default 200 {})
  "leases": {"<id>": {"holder": "worker:x", "steal": 200 | 202, "worker_reads": N}}
                                      GET answers {"held", "holder"}; after a 202 steal the
                                      worker holds it for N more reads, then the stealer
"""

import argparse
import asyncio
import base64
import gzip
import urllib.parse
import zlib
import http
import json
import signal
import socket
import ssl
import struct
import sys
import time

import account_fake
from websockets.frames import Opcode
from websockets.http11 import Request
from websockets.server import ServerConnection


class Log:
    def __init__(self, path):
        self.f = open(path, "a", buffering=1, encoding="utf-8")

    def write(self, **entry):
        entry["t"] = time.time()
        self.f.write(json.dumps(entry, ensure_ascii=False) + "\n")


FAILURES = []


def fail(log, text):
    FAILURES.append(text)
    log.write(event="unmet", text=text)


async def read_head(reader):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = await reader.read(65536)
        if not chunk:
            return None, data
        data += chunk
        if len(data) > 1 << 20:
            return None, data
    return data.split(b"\r\n\r\n", 1)[0], data


def parse_head(head):
    lines = head.decode("latin-1").split("\r\n")
    method, path, _ = (lines[0].split(" ", 2) + ["", ""])[:3]
    headers = []
    for line in lines[1:]:
        if ":" in line:
            k, v = line.split(":", 1)
            headers.append((k.strip(), v.strip()))
    return method, path, headers


def gzip_zeros(n):
    """A gzip member of n zero bytes, built in pieces so the server never holds them. Each whole
    mebibyte is compressed from a fresh dictionary (a full flush), so its compressed bytes are
    the same every time: compressed once and repeated, with the trailer's CRC and size worked
    out for all n bytes, rather than compressing a gibibyte of zeros for every answer."""
    size = 1 << 20
    chunk = bytes(size)
    c = zlib.compressobj(9, zlib.DEFLATED, 31)
    whole, rest = divmod(n, size)
    out = []
    if whole:
        out.append(c.compress(chunk) + c.flush(zlib.Z_FULL_FLUSH))
    if whole > 1:
        out.append((c.compress(chunk) + c.flush(zlib.Z_FULL_FLUSH)) * (whole - 1))
    if rest:
        out.append(c.compress(bytes(rest)) + c.flush(zlib.Z_FULL_FLUSH))
    # The compressor's own trailer covers only what it saw.
    out.append(c.flush()[:-8])
    crc = 0
    for _ in range(whole):
        crc = zlib.crc32(chunk, crc)
    crc = zlib.crc32(bytes(rest), crc)
    out.append(struct.pack("<II", crc, n & 0xFFFFFFFF))
    return b"".join(out)


class ConvoAccount:
    def __init__(self, conf, log):
        self.conf = conf
        self.log = log
        self.faults = list(conf.get("faults", []))
        self.convos = conf.setdefault("conversations", {})
        self.jobs = conf.setdefault("jobs", {})
        self.leases = conf.setdefault("leases", {})

    def fault(self, method, path):
        for f in self.faults:
            hit = f["path"] == path if "path" in f else path.startswith(f.get("path_prefix", "\0"))
            if hit and f.get("method", method) == method:
                f["times"] = f.get("times", 1) - 1
                if f["times"] <= 0:
                    self.faults.remove(f)
                return f
        return None

    def answer(self, method, raw_path, headers, body):
        path = urllib.parse.unquote(raw_path.split("?")[0])
        auth = [v for k, v in headers if k.lower() == "authorization"]
        self.log.write(event="account", method=method, path=path, raw_path=raw_path, authorized=bool(auth))
        token = self.conf.get("token")
        if token is not None and auth != ["Bearer " + token]:
            return {"status": 401, "body": {"error": "unauthorized"}}
        f = self.fault(method, path)
        if f is not None:
            return f
        try:
            data = json.loads(body) if body else None
        except ValueError:
            data = None
        parts = path.split("/")[1:]  # "", v1, resource, ...
        if len(parts) < 2 or parts[0] != "v1":
            return None
        res, rest = parts[1], parts[2:]
        if res == "conversations":
            return self.conversations(method, rest, data)
        if res == "share" and method == "POST":
            return self.conf.get("share", {"status": 201, "body": {"url": "https://share.example/s/abc123"}})
        if res == "jobs":
            return self.job(method, rest, data)
        if res == "leases" and rest:
            return self.lease(method, rest, data)
        return None

    def conversations(self, method, rest, data):
        if not rest and method == "GET":
            items = [{"id": k, "updated_at": v.get("updated_at", 0)} for k, v in self.convos.items()]
            return {"status": 200, "body": {"conversations": items + self.conf.get("list_extra", [])}}
        if len(rest) != 1:
            return None
        cid = rest[0]
        if method == "GET":
            if cid in self.conf.get("bomb", {}):
                gz = gzip_zeros(self.conf["bomb"][cid])
                return {"status": 200, "body": {"body_gz_b64": base64.b64encode(gz).decode()}}
            c = self.convos.get(cid)
            if c is None:
                return {"status": 404, "body": {"error": "not_found"}}
            gz = gzip.compress(c["body"].encode("utf-8"))
            return {"status": 200, "body": {"body_gz_b64": base64.b64encode(gz).decode()}}
        if method == "PUT":
            if cid in self.conf.get("leased", {}):
                return {"status": 409, "body": dict(reason="leased", **self.conf["leased"][cid])}
            if cid in self.conf.get("not_stored", []):
                return {"status": 200, "body": {"stored": False}}
            try:
                raw = gzip.decompress(base64.b64decode(data["body_gz_b64"], validate=True)).decode("utf-8")
            except Exception:
                return {"status": 400, "body": {"error": "bad_body"}}
            self.convos[cid] = {"updated_at": data.get("updated_at", 0), "body": raw}
            self.log.write(event="stored", id=cid, raw_len=data.get("raw_len"), body=raw)
            return {"status": 200, "body": {"stored": True}}
        if method == "DELETE":
            status = self.conf.get("delete", {}).get(cid, 204)
            if 200 <= status <= 299:
                self.convos.pop(cid, None)
            return {"status": status, "body": ""}
        return None

    def job(self, method, rest, data):
        if not rest:
            if method == "GET":
                listed = self.conf.get("jobs_list", list(self.jobs.values()))
                return {"status": 200, "body": {"jobs": listed}}
            if method == "POST":
                a = self.conf.get("create", {"status": 201, "body": {"id": "job-1", "state": "queued"}})
                if a.get("status") == 201 and isinstance(a.get("body"), dict) and a["body"].get("id"):
                    self.jobs.setdefault(a["body"]["id"], dict(a["body"]))
                return a
            return None
        jid = rest[0]
        if len(rest) == 1:
            if method == "GET":
                j = self.jobs.get(jid)
                return {"status": 200, "body": j} if j is not None else {"status": 404, "body": {"error": "not_found"}}
            if method == "DELETE":
                if jid in self.jobs:
                    self.jobs[jid]["state"] = "cancelled"
                    return {"status": 200, "body": {"cancelled": True}}
                return {"status": 404, "body": {"error": "not_found"}}
        if len(rest) == 2 and method == "POST":
            if rest[1] == "launch":
                a = self.conf.get("launch", {"status": 200, "body": {"task_arn": "arn:aws:ecs:task/" + jid}})
                if a.get("status") == 200 and jid in self.jobs:
                    self.jobs[jid]["state"] = "running"
                return a
            if rest[1] == "repo-token":
                return self.conf.get("repo_token", {"status": 200, "body": {}})
        return None

    def lease(self, method, rest, data):
        cid = rest[0]
        lease = self.leases.setdefault(cid, {})
        if len(rest) == 2 and rest[1] == "steal" and method == "POST":
            status = lease.get("steal", 200)
            stealer = (data or {}).get("holder", "")
            if status == 200:
                lease["holder"] = stealer
                return {"status": 200, "body": {"expires_at": 4102444800}}
            if status == 202:
                lease["next_holder"] = stealer
                lease["reads_left"] = lease.get("worker_reads", 1)
                return {"status": 202, "body": {"holder": lease.get("holder", "worker:w1"), "ready_at": 4102444800}}
            return {"status": status, "body": {"error": "refused"}}
        if len(rest) != 1:
            return None
        if method == "GET":
            if lease.get("reads_left", 0) > 0:
                lease["reads_left"] -= 1
                if lease["reads_left"] == 0:
                    lease["holder"] = lease.pop("next_holder", "")
                    return {"status": 200, "body": {"held": True, "holder": lease.get("holder", "")}}
                return {"status": 200, "body": {"held": True, "holder": lease.get("holder", "worker:w1")}}
            if lease.get("holder"):
                return {"status": 200, "body": {"held": True, "holder": lease["holder"]}}
            return {"status": 200, "body": {"held": False}}
        if method == "DELETE":
            holder = (data or {}).get("holder")
            ok = holder is not None and holder == lease.get("holder")
            if ok:
                lease["holder"] = ""
            return {"status": 200, "body": {"released": ok}}
        return None


class Relay:
    def __init__(self, scenario, log):
        self.scenario = scenario
        self.log = log
        self.ws_count = 0
        self.http_count = {}
        self.account = account_fake.Account(scenario["account"]) if "account" in scenario else None
        self.convo_account = ConvoAccount(scenario["account"], log) if "account" in scenario else None

    async def handle(self, reader, writer):
        try:
            head, data = await read_head(reader)
            if head is None:
                writer.close()
                return
            method, path, headers = parse_head(head)
            self.log.write(event="request", method=method, path=path, headers=headers)
            upgrade = any(k.lower() == "upgrade" and v.lower() == "websocket" for k, v in headers)
            if method == "GET" and upgrade and path.split("?")[0].endswith("/v1/turn"):
                await self.websocket(reader, writer, data)
            else:
                await self.plain_http(reader, writer, method, path, headers, data)
        except (ConnectionError, asyncio.IncompleteReadError):
            pass
        finally:
            try:
                writer.close()
            except Exception:
                pass

    async def plain_http(self, reader, writer, method, path, headers, data):
        body = data.split(b"\r\n\r\n", 1)[1]
        length = 0
        for k, v in headers:
            if k.lower() == "content-length":
                length = int(v)
        while len(body) < length:
            chunk = await reader.read(65536)
            if not chunk:
                break
            body += chunk
        self.log.write(event="body", method=method, path=path, body=body.decode("utf-8", "replace"))
        answer = None
        bare = path.split("?")[0]
        held = None
        if self.account is not None:
            held = self.account.control(method, bare, body) or self.account.handle(method, bare, headers, body)
        for n, entry in enumerate([] if held else self.scenario.get("http", [])):
            hit = entry.get("path") == bare if "path" in entry else bare.startswith(entry.get("path_prefix", "\0"))
            if hit and entry.get("method", method) == method:
                answer = entry
                if entry.get("answers"):
                    used = self.http_count.get(n, 0)
                    self.http_count[n] = used + 1
                    answer = entry["answers"][min(used, len(entry["answers"]) - 1)]
                break
        if held:
            answer = held
        if answer is None and self.convo_account is not None:
            answer = self.convo_account.answer(method, path, headers, body.decode("utf-8", "replace"))
        if answer is None:
            answer = {"status": 404, "body": ""}
        if answer.get("delay_ms"):
            await asyncio.sleep(answer["delay_ms"] / 1000)
        if answer.get("drop"):
            writer.transport.abort()
            return
        if answer.get("body_file"):
            with open(answer["body_file"], "rb") as f:
                payload = f.read()
        else:
            payload = answer.get("body", "")
            if isinstance(payload, str):
                payload = payload.encode()
            elif not isinstance(payload, bytes):
                payload = json.dumps(payload).encode()
        status = answer.get("status", 200)
        answer_headers = answer.get("headers", {})
        if answer.get("if_none_match"):
            etag = next((v for k, v in answer_headers.items() if k.lower() == "etag"), None)
            asked = next((v for k, v in headers if k.lower() == "if-none-match"), None)
            if etag is not None and asked == etag:
                status, payload = 304, b""
        lines = ["HTTP/1.1 %d Fake" % status]
        for k, v in answer_headers.items():
            lines.append("%s: %s" % (k, v))
        lines.append("Content-Length: %d" % len(payload))
        lines.append("Connection: close")
        head = ("\r\n".join(lines) + "\r\n\r\n").encode()
        if "reset_after" in answer:
            writer.write(head + payload[: answer["reset_after"]])
            await writer.drain()
            sock = writer.get_extra_info("socket")
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            writer.transport.abort()
            return
        if answer.get("chunk_bytes"):
            writer.write(head)
            step = answer["chunk_bytes"]
            for i in range(0, len(payload), step):
                await asyncio.sleep(answer.get("chunk_delay_ms", 0) / 1000)
                writer.write(payload[i : i + step])
                await writer.drain()
            return
        writer.write(head + payload)
        await writer.drain()

    async def websocket(self, reader, writer, data):
        conns = self.scenario.get("connections", [{}])
        entry = conns[min(self.ws_count, len(conns) - 1)]
        self.ws_count += 1
        up = entry.get("upgrade", {})
        if "raw" in up:
            writer.write(up["raw"].encode("latin-1"))
            await writer.drain()
            return
        conn = ServerConnection(max_size=None)
        conn.receive_data(data)
        events = conn.events_received()
        request = next((e for e in events if isinstance(e, Request)), None)
        if request is None:
            return
        status = up.get("status", 101)
        if status == 101:
            response = conn.accept(request)
        else:
            response = conn.reject(http.HTTPStatus(status), "refused by scenario\n")
        protocol = up.get("protocol", "23")
        if protocol is not None:
            response.headers["X-Drav-Protocol"] = protocol
        for k, v in up.get("headers", {}).items():
            response.headers[k] = v
        conn.send_response(response)
        await self.flush(conn, writer)
        if status != 101:
            return
        session = Session(conn, reader, writer, self.log)
        await session.run(entry.get("steps", []))

    async def flush(self, conn, writer):
        for chunk in conn.data_to_send():
            if chunk:
                writer.write(chunk)
        await writer.drain()


class Session:
    def __init__(self, conn, reader, writer, log):
        self.conn = conn
        self.reader = reader
        self.writer = writer
        self.log = log
        self.frames = []
        self.arrived = asyncio.Event()
        self.client_closed = False
        self.ended = False
        self.reading = True
        self.last_text = ""

    async def flush(self):
        for chunk in self.conn.data_to_send():
            if chunk:
                self.writer.write(chunk)
            elif self.writer.can_write_eof():
                # The close handshake is over: the server ends the TCP stream first.
                self.writer.write_eof()
        await self.writer.drain()

    async def read_loop(self):
        while not self.ended:
            if not self.reading:
                await asyncio.sleep(3600)
                continue
            chunk = await self.reader.read(65536)
            if not chunk:
                self.conn.receive_eof()
                self.ended = True
                self.arrived.set()
                return
            self.conn.receive_data(chunk)
            for ev in self.conn.events_received():
                if ev.opcode == Opcode.TEXT:
                    text = ev.data.decode("utf-8", "replace")
                    self.log.write(event="recv", kind="text", data=text)
                    self.frames.append(text)
                elif ev.opcode == Opcode.BINARY:
                    self.log.write(event="recv", kind="binary", size=len(ev.data))
                elif ev.opcode == Opcode.CLOSE:
                    self.log.write(event="recv", kind="close", data=ev.data.hex())
                    self.client_closed = True
                elif ev.opcode == Opcode.PING:
                    self.log.write(event="recv", kind="ping")
                elif ev.opcode == Opcode.PONG:
                    self.log.write(event="recv", kind="pong", data=ev.data.decode("utf-8", "replace"))
                self.arrived.set()
            await self.flush()

    async def wait_frame(self, kind, match, timeout):
        deadline = time.monotonic() + timeout
        while True:
            for i, text in enumerate(self.frames):
                try:
                    value = json.loads(text)
                except ValueError:
                    continue
                if isinstance(value, dict) and value.get("type") == kind and all(
                        value.get(k) == v for k, v in match.items()):
                    del self.frames[i]
                    self.last_text = text
                    return value
            left = deadline - time.monotonic()
            if left <= 0 or self.ended:
                return None
            self.arrived.clear()
            try:
                await asyncio.wait_for(self.arrived.wait(), left)
            except asyncio.TimeoutError:
                return None

    async def wait_close(self, timeout):
        deadline = time.monotonic() + timeout
        while not self.client_closed:
            left = deadline - time.monotonic()
            if left <= 0 or self.ended:
                return False
            self.arrived.clear()
            try:
                await asyncio.wait_for(self.arrived.wait(), left)
            except asyncio.TimeoutError:
                return False
        return True

    async def steps(self, steps):
        for step in steps:
            if self.ended and "expect" not in step:
                return False
            if "send" in step:
                self.conn.send_text(json.dumps(step["send"], separators=(",", ":")).encode())
                await self.flush()
            elif "send_text" in step:
                self.conn.send_text(step["send_text"].encode())
                await self.flush()
            elif "send_text_size" in step:
                n = step["send_text_size"]
                self.conn.send_text(b'"' + b"x" * max(0, n - 2) + b'"')
                await self.flush()
            elif "send_binary" in step:
                self.conn.send_binary(step["send_binary"].encode())
                await self.flush()
            elif "echo_last_as_notice" in step:
                notice = {"type": "status", "status": "notice", "message": self.last_text}
                self.conn.send_text(json.dumps(notice, separators=(",", ":")).encode())
                await self.flush()
            elif "ws_ping" in step:
                self.conn.send_ping(step["ws_ping"].encode())
                await self.flush()
            elif "expect" in step:
                began = time.monotonic()
                got = await self.wait_frame(step["expect"], step.get("match", {}),
                                            step.get("timeout_ms", 5000) / 1000)
                if got is None:
                    fail(self.log, "expected %s %s" % (step["expect"], json.dumps(step.get("match", {}))))
                    return False
                if step.get("log_wait"):
                    self.log.write(event="met", expect=step["expect"],
                                   waited_ms=(time.monotonic() - began) * 1000)
            elif "expect_close" in step:
                if not await self.wait_close(step.get("timeout_ms", 5000) / 1000):
                    fail(self.log, "expected a close")
                    return False
            elif "sleep_ms" in step:
                await asyncio.sleep(step["sleep_ms"] / 1000)
            elif "pause_reading" in step:
                self.reading = False
                sock = self.writer.get_extra_info("socket")
                if sock is not None:
                    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            elif "repeat" in step:
                for _ in range(step["repeat"]):
                    if not await self.steps(step["steps"]):
                        return False
            elif "close" in step:
                self.conn.send_close(1000, "")
                await self.flush()
                await self.wait_close(2)
                self.log.write(event="closed")
                return False
            elif "abort" in step:
                sock = self.writer.get_extra_info("socket")
                if sock is not None:
                    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                self.writer.transport.abort()
                self.log.write(event="aborted")
                return False
            elif "cut" in step:
                # A text frame header announcing 100 bytes, then 3 of them.
                self.writer.write(b"\x81\x64abc")
                await self.writer.drain()
                self.writer.transport.abort()
                self.log.write(event="cut")
                return False
        return True

    async def run(self, steps):
        reader = asyncio.ensure_future(self.read_loop())
        try:
            if await self.steps(steps):
                # Stay open until the client ends the connection.
                await reader
        finally:
            self.ended = True
            reader.cancel()


async def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--scenario", required=True)
    ap.add_argument("--log", required=True)
    ap.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    ap.add_argument("--host", default="127.0.0.1", choices=["127.0.0.1", "127.0.0.2", "::1"])
    args = ap.parse_args()
    with open(args.scenario, encoding="utf-8") as f:
        scenario = json.load(f)
    log = Log(args.log)
    ctx = None
    if args.tls:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args.tls[0], args.tls[1])
    relay = Relay(scenario, log)
    server = await asyncio.start_server(relay.handle, args.host, 0, ssl=ctx)
    port = server.sockets[0].getsockname()[1]
    print("listening %d" % port, flush=True)
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    loop.add_signal_handler(signal.SIGTERM, stop.set)
    loop.add_signal_handler(signal.SIGINT, stop.set)
    await stop.wait()
    server.close()
    log.write(event="stopped", unmet=FAILURES)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(asyncio.run(main()))
