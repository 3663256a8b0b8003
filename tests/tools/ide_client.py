#!/usr/bin/python3
"""Plays an editor extension against `drav ide serve`.

Usage: ide_client.py DRAV SCRIPT.json

The script is a list of steps:
  {"send": {...}}                      one request line (or {"raw": "text"} for bytes as given)
  {"until": "type", "match": {...}, "timeout": 20}
                                       read events until one of that type matches; a field
                                       "$id" in a later step's send takes that event's "id"
  {"close": true}                      close the session's standard input
  {"signal": "TERM"}                   send the session that signal
  {"wait_exit": 10}                    wait for the process to end (seconds)
  {"wait_file": "PATH", "timeout": 10} wait until the file exists and is not empty
  {"write": "PATH", "text": "..."}     write a file (its folders made), as another program would
Prints every event as one line "event <json>", then "exit <code>", "elapsed <seconds since the
close>", and "stderr <json string>". A line that is not one JSON object prints "bad_line <repr>".
"""
import json
import os
import signal
import subprocess
import sys
import threading
import time
import queue


def main():
    drav, script_path = sys.argv[1], sys.argv[2]
    with open(script_path) as f:
        script = json.load(f)
    proc = subprocess.Popen([drav, "ide", "serve"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    events = queue.Queue()
    err = []

    def read_out():
        for raw in proc.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            try:
                obj = json.loads(line)
                if not isinstance(obj, dict):
                    raise ValueError("not an object")
                events.put(("event", line, obj))
            except ValueError:
                events.put(("bad", line, None))
        events.put(("eof", "", None))

    def read_err():
        err.append(proc.stderr.read().decode("utf-8", "replace"))

    threading.Thread(target=read_out, daemon=True).start()
    err_thread = threading.Thread(target=read_err, daemon=True)
    err_thread.start()
    out = []
    last = {}
    closed_at = None
    eof = False

    def take(timeout):
        nonlocal eof
        kind, line, obj = events.get(timeout=timeout)
        if kind == "eof":
            eof = True
            return None
        out.append(("event " if kind == "event" else "bad_line ") + (line if kind == "event" else repr(line)))
        return obj

    for step in script:
        if "send" in step:
            req = step["send"]
            if "raw" in req:
                data = req["raw"].encode("utf-8")
            else:
                req = {k: (last.get(v[1:], v) if isinstance(v, str) and v.startswith("$") else v) for k, v in req.items()}
                data = (json.dumps(req, separators=(",", ":")) + "\n").encode("utf-8")
            proc.stdin.write(data)
            proc.stdin.flush()
        elif "until" in step:
            deadline = time.time() + step.get("timeout", 20)
            found = False
            while not found and not eof and time.time() < deadline:
                try:
                    obj = take(max(0.01, deadline - time.time()))
                except queue.Empty:
                    break
                if obj and obj.get("type") == step["until"] and all(obj.get(k) == v for k, v in step.get("match", {}).items()):
                    found = True
                    last = obj
            if not found:
                out.append("missing " + step["until"])
                break
        elif "close" in step:
            proc.stdin.close()
            closed_at = time.time()
        elif "write" in step:
            os.makedirs(os.path.dirname(step["write"]), exist_ok=True)
            with open(step["write"], "w") as f:
                f.write(step["text"])
        elif "signal" in step:
            proc.send_signal(getattr(signal, "SIG" + step["signal"]))
            closed_at = time.time()
        elif "wait_file" in step:
            deadline = time.time() + step.get("timeout", 10)
            while time.time() < deadline:
                try:
                    with open(step["wait_file"]) as f:
                        if f.read().strip():
                            break
                except OSError:
                    pass
                time.sleep(0.02)
            else:
                out.append("missing file " + step["wait_file"])
                break
        elif "wait_exit" in step:
            try:
                proc.wait(timeout=step["wait_exit"])
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
    if proc.stdin and not proc.stdin.closed:
        proc.stdin.close()
        closed_at = closed_at or time.time()
    try:
        proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    elapsed = time.time() - (closed_at or time.time())
    while not eof:
        try:
            take(5)
        except queue.Empty:
            break
    err_thread.join(timeout=10)
    for line in out:
        print(line)
    print("exit %d" % proc.returncode)
    print("elapsed %.3f" % elapsed)
    print("stderr " + json.dumps("".join(err)))


if __name__ == "__main__":
    main()
