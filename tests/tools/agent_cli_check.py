#!/usr/bin/python3
"""agent-cli against the fake relay: a turn with a tool call, one the relay refuses with 401, the
relay's endings, and a turn whose calls the window's own tools run in a scratch folder."""
import json
import os
import subprocess
import sys
import tempfile
import time

CLI, SRC = sys.argv[1], sys.argv[2]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def run(scenario, flags=(), seed=None, disk=None):
    d = tempfile.mkdtemp()
    port_file = os.path.join(d, "port")
    with open(port_file, "w") as out:
        relay = subprocess.Popen(["/usr/bin/python3", SRC + "/tests/relay/fake_relay.py", "--scenario",
                                  SRC + "/tests/relay/scenarios/" + scenario, "--log", d + "/relay.jsonl"], stdout=out)
    try:
        deadline = time.time() + 30
        while "listening" not in open(port_file).read():
            if time.time() > deadline:
                raise SystemExit("fake relay did not start")
            time.sleep(0.05)
        port = open(port_file).read().split()[1]
        work = tempfile.mkdtemp()
        for name, text in (seed or {}).items():
            with open(os.path.join(work, name), "w") as f:
                f.write(text)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": d, "XDG_DATA_HOME": d + "/data",
               "DRAV_RELAY_URL": "http://127.0.0.1:" + port, "DRAV_SUPPORT_LOG": "off", "DRAV_TOKEN": "t"}
        p = subprocess.run([CLI, "--cwd", work, "--prompt", "hi", "--timeout-s", "60"] + list(flags), env=env,
                           capture_output=True, text=True, timeout=120)
        if disk is not None:
            for name in sorted(os.listdir(work)):
                with open(os.path.join(work, name)) as f:
                    disk[name] = f.read()
        return p.returncode, [json.loads(line) for line in p.stdout.splitlines()], p.stderr
    finally:
        relay.kill()
        relay.wait()


code, items, err = run("tool_then_answer.json")
check(code == 0, "tool turn exit code %d: %s" % (code, err))
# The relay's web search and the local read_file each leave a card; "a" does not exist in the work folder.
check([next(iter(i)) for i in items] == ["User", "Assistant", "Tool", "Tool", "Assistant"], "tool turn items: %r" % items)
if len(items) == 5:
    check(items[0]["User"] == "hi", "user text: %r" % items[0])
    check(items[1]["Assistant"]["done"] and items[1]["Assistant"]["text"] == "Hello", "first answer: %r" % items[1])
    check(items[1]["Assistant"]["usage"] is None, "first answer has no usage: %r" % items[1])
    check(items[2]["Tool"]["title"] == "Web search", "tool card: %r" % items[2])
    check(items[3]["Tool"]["title"] == "Read file" and items[3]["Tool"]["detail"] == "a"
          and items[3]["Tool"]["status"] == "Failed", "read_file card: %r" % items[3])
    last = items[4]["Assistant"]
    check(last["done"] and last["text"] == "Read it: done.", "last answer: %r" % last)
    check(last["usage"] is not None and last["usage"]["prompt_tokens"] == 10 and last["usage"]["legs"] == 2,
          "usage of the last answer: %r" % last)

code, items, err = run("refused_401.json")
notices = [i["Notice"] for i in items if "Notice" in i]
check(any(n.startswith("\U0001F512 ") for n in notices), "401 notices: %r" % items)
check("sign-in requested" in err, "401 sets the sign-in request: %r" % err)
check(code == 1, "401 exit code %d" % code)

# Each ending of the relay becomes its notice; none of them completes the turn.
for scenario, notice in [("refusal_402.json", "\u26a1 "), ("refusal_429.json", "\u23f1 "),
                         ("turn_failure.json", "\u2717 "), ("context_overflow.json", "\u2717 Too long.")]:
    code, items, err = run(scenario)
    notices = [i["Notice"] for i in items if "Notice" in i]
    check(len(notices) == 1 and notices[0].startswith(notice), "%s notices: %r" % (scenario, items))
    check(code == 1, "%s exit code %d" % (scenario, code))

code, items, err = run("streamed_answer.json")
check(code == 0, "streamed answer exit code %d: %s" % (code, err))
check([next(iter(i)) for i in items] == ["User", "Assistant"], "streamed answer items: %r" % items)
if len(items) == 2:
    a = items[1]["Assistant"]
    check(a["text"] == "Hello there" and a["thinking"] == "thinking" and a["done"], "streamed answer: %r" % a)

# The window's own tools change the folder; the conversation's switches approve them, straight
# or through autonomous mode.
command = "printf 'made\\n' > made.txt && cat notes.txt"
for flags in (["--auto-approve-edits", "--auto-approve-commands"], ["--autonomous"]):
    disk = {}
    code, items, err = run("real_tools.json", flags, {"notes.txt": "alpha\nbeta\n"}, disk)
    label = " ".join(flags)
    check(code == 0, "%s: exit code %d: %s %r" % (label, code, err, items))
    check(disk == {"made.txt": "made\n", "new.txt": "fresh\n", "notes.txt": "alpha\ngamma\n"},
          "%s: the folder holds %r" % (label, disk))
    cards = [(i["Tool"]["title"], i["Tool"]["detail"], i["Tool"]["status"]) for i in items if "Tool" in i]
    check(cards == [("Read file", "notes.txt", "Ok"), ("Apply patch", "notes.txt (1 edits)", "Ok"),
                    ("Run command", command, "Ok"), ("Grep", "Grepping for gamma", "Ok")],
          "%s: tool cards %r" % (label, cards))
    diffs = [(i["Diff"]["path"], i["Diff"]["adds"], i["Diff"]["dels"]) for i in items if "Diff" in i]
    check(diffs == [("new.txt", 1, 0), ("notes.txt", 1, 1)], "%s: diffs %r" % (label, diffs))
    check(not any("Approval" in i for i in items), "%s: an approval was asked: %r" % (label, items))

for f in failures:
    print("FAIL:", f)
print("%d failed" % len(failures))
sys.exit(1 if failures else 0)
