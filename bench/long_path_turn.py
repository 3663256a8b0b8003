#!/usr/bin/python3
"""Each path-taking tool asked, through one relay turn of turn-cli against the loopback fake
relay, for a path of five million parts: the median time from the relay sending the request to
its answer arriving, over three asks, beside Python's own json.loads of one such request frame.

Usage: long_path_turn.py TURN_CLI SOURCE_ROOT
"""
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

CLI, SRC = sys.argv[1], sys.argv[2]
ROUNDS = 3
PATH = "src/../" * 2_500_000 + "main.rs"
TOOLS = [
    ("read_file", {"path": PATH}), ("grep", {"pattern": "x", "path": PATH}),
    ("find_files", {"pattern": "*.rs", "path": PATH}), ("list_dir", {"path": PATH}),
    ("write_file", {"path": PATH, "content": "x\n"}), ("edit_file", {"path": PATH, "old_string": "a", "new_string": "b"}),
    ("apply_patch", {"path": PATH, "edits": [{"old_string": "a", "new_string": "b"}]}), ("delete_file", {"path": PATH}),
    ("create_pdf", {"output_path": PATH + ".pdf", "content": "# Report\n\n" + "words " * 10}),
]


def target(name, verdict):
    print("long_path_turn target %s answers a 5,000,000-part path in <= 1000 ms with under 1 KB: %s" % (name, verdict))


def main():
    steps = [{"expect": "turn_start", "timeout_ms": 20000}]
    for r in range(ROUNDS):
        for name, args in TOOLS:
            call = "%s-%d" % (name, r)
            steps.append({"send": {"type": "tool_request", "id": call, "name": name, "args": json.dumps(args),
                                   "deadline_ms": 60000}})
            steps.append({"expect": "tool_result", "match": {"id": call}, "timeout_ms": 60000, "log_wait": True})
    steps.append({"send": {"type": "turn_end", "reason": {"reason": "completed"}}})
    work_dir = tempfile.mkdtemp(prefix="long-path-bench-")
    scenario = os.path.join(work_dir, "scenario.json")
    with open(scenario, "w") as f:
        json.dump({"connections": [{"upgrade": {"status": 101, "protocol": "23"}, "steps": steps}]}, f)
    frame = json.dumps({"type": "tool_request", "id": "x", "name": "read_file", "args": json.dumps(TOOLS[0][1])})
    began = time.monotonic()
    json.loads(json.loads(frame)["args"])
    floor_ms = (time.monotonic() - began) * 1000
    log = os.path.join(work_dir, "relay.jsonl")
    relay = subprocess.Popen(["/usr/bin/python3", os.path.join(SRC, "tests", "relay", "fake_relay.py"),
                              "--scenario", scenario, "--log", log], stdout=subprocess.PIPE, text=True)
    first = relay.stdout.readline().split()
    if len(first) != 2 or first[0] != "listening":
        print("long_path_turn: the fake relay did not start")
        for name, _ in TOOLS:
            target(name, "missed")
        return 1
    home, work = os.path.join(work_dir, "home"), os.path.join(work_dir, "work")
    os.makedirs(home)
    os.makedirs(os.path.join(work, "src"))
    with open(os.path.join(work, "main.rs"), "w") as f:
        f.write("fn main() {}\n")
    env = {k: v for k, v in os.environ.items() if not k.startswith("DRAV_")}
    env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, "data"), DRAV_SUPPORT_LOG="off",
               DRAV_RELAY_URL="http://127.0.0.1:" + first[1], DRAV_TOKEN="t")
    try:
        cli = subprocess.run([CLI, "--cwd", work, "--prompt", "hi", "--events-out", os.path.join(work_dir, "ev.jsonl"),
                              "--auto-approve-edits", "--approve", "deny"], env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, timeout=600)
        code = cli.returncode
    except subprocess.TimeoutExpired:
        code = "timeout"
    relay.send_signal(signal.SIGTERM)
    relay.wait(timeout=20)
    waits, sizes = [], {}
    with open(log) as f:
        for line in f:
            e = json.loads(line)
            if e.get("event") == "met" and e.get("expect") == "tool_result":
                waits.append(e["waited_ms"])
            elif e.get("event") == "recv" and e.get("kind") == "text" and '"tool_result"' in e["data"][:40]:
                r = json.loads(e["data"])
                sizes[r["id"]] = len((r.get("content") or "").encode())
    shutil.rmtree(work_dir, ignore_errors=True)
    failed = 0
    for i, (name, _) in enumerate(TOOLS):
        ms = [waits[r * len(TOOLS) + i] for r in range(ROUNDS) if r * len(TOOLS) + i < len(waits)]
        size = max((sizes.get("%s-%d" % (name, r), 1 << 30) for r in range(ROUNDS)), default=1 << 30)
        if len(ms) < ROUNDS or code != 0:
            print("long_path_turn %s: %d of %d answers (turn-cli exit %s)" % (name, len(ms), ROUNDS, code))
            target(name, "missed")
            failed += 1
            continue
        median = statistics.median(ms)
        print("long_path_turn %s: median %.0f ms over %d asks, answer %d bytes; beside Python's json.loads of the "
              "request %.0f ms" % (name, median, ROUNDS, size, floor_ms))
        ok = median <= 1000 and size < 1024
        target(name, "met" if ok else "missed")
        failed += 0 if ok else 1
    return 1 if failed else 0


sys.exit(main())
