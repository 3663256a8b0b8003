#!/usr/bin/python3
"""Plays the MCP task server against `drav mcp task`.

Usage: task_parent.py DRAV SPEC_JSON ANSWER [SETTINGS_PATH SETTINGS_JSON]

Writes {"spec": SPEC} as the first line, then answers every ask line with ANSWER:
  approve | deny | expired   an answer line for the ask's id
  silent                      no answer (the task's deadline decides)
  close                       closes the task's standard input while the ask is open
With SETTINGS_PATH, SETTINGS_JSON is written there once the spec is sent (a grant changed
mid-task). Prints "ask <json>" and "end <json>" per report line, "bad_line <repr>" for a line
that is not one JSON object, then "exit <code>" and "stderr <json string>".
"""
import json
import subprocess
import sys
import threading


def main():
    drav, spec, answer = sys.argv[1], json.loads(sys.argv[2]), sys.argv[3]
    settings = sys.argv[4:6] if len(sys.argv) >= 6 else None
    proc = subprocess.Popen([drav, "mcp", "task"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    err = []
    err_thread = threading.Thread(target=lambda: err.append(proc.stderr.read().decode("utf-8", "replace")), daemon=True)
    err_thread.start()
    proc.stdin.write((json.dumps({"spec": spec}) + "\n").encode())
    proc.stdin.flush()
    if settings:
        with open(settings[0], "w") as f:
            f.write(settings[1])
    out = []
    for raw in proc.stdout:
        line = raw.decode("utf-8", "replace").rstrip("\n")
        try:
            obj = json.loads(line)
            if not isinstance(obj, dict):
                raise ValueError
        except ValueError:
            out.append("bad_line " + repr(line))
            continue
        if "ask" in obj:
            out.append("ask " + json.dumps(obj["ask"], sort_keys=True))
            if answer == "close":
                proc.stdin.close()
            elif answer != "silent" and not proc.stdin.closed:
                reply = {"id": obj["ask"]["id"], "approve": answer == "approve", "expired": answer == "expired"}
                proc.stdin.write((json.dumps({"answer": reply}) + "\n").encode())
                proc.stdin.flush()
        elif "end" in obj:
            out.append("end " + json.dumps(obj["end"], sort_keys=True))
        else:
            out.append("bad_line " + repr(line))
    try:
        proc.wait(timeout=60)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    err_thread.join(timeout=10)
    for line in out:
        print(line)
    print("exit %d" % proc.returncode)
    print("stderr " + json.dumps("".join(err)))


if __name__ == "__main__":
    main()
