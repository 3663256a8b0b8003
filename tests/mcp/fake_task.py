#!/usr/bin/python3
"""A stand-in task process for the MCP task server, scripted by its spec's task text.

The task text is a list of steps separated by ";":
  ask:KIND:DETAIL   write an ask line (ids "1", "2", ...) and wait for its answer
  end:ENDING        write an end line; its result lists the verdicts, its counters the asks
  garbage           write lines that are not task messages (not JSON, {}, [], an empty line)
  nonutf8           write a line that is not UTF-8
  envdump:PATH      write this process's environment to PATH as JSON
  grandchild        start a grandchild in a new session that sleeps, carrying the marker
  sleep:SECONDS     wait
  hang              wait for ever
  exit              exit at once without an end line
Arguments: --marker TEXT puts TEXT on this process's command line (and the grandchild's).
"""

import json
import os
import subprocess
import sys
import time


def out(obj):
    sys.stdout.write(json.dumps(obj, separators=(",", ":"), sort_keys=True, ensure_ascii=False) + "\n")
    sys.stdout.flush()


def main():
    marker = "none"
    if "--marker" in sys.argv:
        marker = sys.argv[sys.argv.index("--marker") + 1]
    line = sys.stdin.readline()
    spec = json.loads(line)["spec"]
    verdicts = []
    asked = approved = denied = 0
    n = 0
    for step in spec["task"].split(";"):
        step = step.strip()
        word, _, rest = step.partition(":")
        if word == "ask":
            kind, _, detail = rest.partition(":")
            n += 1
            asked += 1
            out({"ask": {"id": str(n), "kind": kind, "detail": detail}})
            answer = json.loads(sys.stdin.readline())["answer"]
            assert answer["id"] == str(n), answer
            if answer["approve"]:
                approved += 1
                verdicts.append("approved")
            elif answer["expired"]:
                verdicts.append("expired")
            else:
                denied += 1
                verdicts.append("denied")
        elif word == "end":
            out({"end": {"ending": rest, "message": "" if rest == "done" else "scripted " + rest,
                         "result": "verdicts: " + ",".join(verdicts), "tool_calls": 3, "files_changed": 1,
                         "total_ms": 10, "approvals_asked": asked, "approvals_approved": approved,
                         "approvals_denied": denied}})
        elif word == "garbage":
            sys.stdout.write("not json\n{}\n[]\n\n")
            sys.stdout.flush()
        elif word == "nonutf8":
            sys.stdout.buffer.write(b"\xff\xfe\n")
            sys.stdout.flush()
        elif word == "envdump":
            with open(rest, "w") as f:
                json.dump(dict(os.environ), f)
        elif word == "grandchild":
            subprocess.Popen(["/usr/bin/python3", "-c", "import time; time.sleep(300)", "--marker", marker],
                             start_new_session=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        elif word == "sleep":
            time.sleep(float(rest))
        elif word == "hang":
            while True:
                time.sleep(60)
        elif word == "exit":
            sys.exit(0)
    # Lines that come after the end are never read by the server.
    time.sleep(0.2)


if __name__ == "__main__":
    main()
