#!/usr/bin/python3
"""Runs turn-cli against the fake relay, one case per call, and checks what the relay got and
what turn-cli wrote.

Usage: turn_cli_flags_check.py TURN_CLI SOURCE_ROOT CASE
Cases: compaction, secrets, short_tokens, permissions, every_field, approvals, questions, cancel, real_tools, tool_cancel
"""

import hashlib
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

CLI, SRC, CASE = sys.argv[1], sys.argv[2], sys.argv[3]
FAKE_RELAY = os.path.join(SRC, "tests", "relay", "fake_relay.py")
FAILURES = []


def check(ok, text):
    if not ok:
        FAILURES.append(text)


def connection(steps):
    return {"connections": [{"upgrade": {"status": 101, "protocol": "23"}, "steps": steps}]}


TURN_START = {"expect": "turn_start", "timeout_ms": 10000}
COMPLETED = {"send": {"type": "turn_end", "reason": {"reason": "completed"}}}


class Run:
    """One relay started with a scenario, one turn-cli run against it, the relay stopped."""

    def __init__(self, scenario, args, timeout=60, seed=None, token="t", home_files=None, links=None, extra_env=None,
                 env_words=None):
        self.dir = tempfile.mkdtemp(prefix="turn-cli-")
        if isinstance(scenario, str):
            path = os.path.join(SRC, "tests", "relay", "scenarios", scenario)
        else:
            path = os.path.join(self.dir, "scenario.json")
            with open(path, "w") as f:
                json.dump(scenario, f)
        log = os.path.join(self.dir, "relay.jsonl")
        relay = subprocess.Popen(["/usr/bin/python3", FAKE_RELAY, "--scenario", path, "--log", log],
                                 stdout=subprocess.PIPE, text=True)
        try:
            first = relay.stdout.readline().split()
            if len(first) != 2 or first[0] != "listening":
                raise SystemExit("fake relay did not start: %r" % first)
            port = first[1]
            home = os.path.join(self.dir, "home")
            work = self.work = os.path.join(self.dir, "work")
            os.makedirs(home)
            os.makedirs(work)
            for name, text in (seed or {}).items():
                with open(os.path.join(work, name), "w") as f:
                    f.write(text)
            for name, target in (links or {}).items():
                os.symlink(target, os.path.join(work, name))
            for name, text in (home_files or {}).items():
                os.makedirs(os.path.dirname(os.path.join(home, name)), exist_ok=True)
                with open(os.path.join(home, name), "w") as f:
                    f.write(text)
            env = {k: v for k, v in os.environ.items() if not k.startswith("DRAV_")}
            env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, "data"), DRAV_SUPPORT_LOG="off",
                       DRAV_RELAY_URL="http://127.0.0.1:" + port, DRAV_TOKEN=token)
            for name, value in (extra_env or {}).items():
                os.makedirs(value, exist_ok=True)
                env[name] = value
            env.update(env_words or {})
            events = os.path.join(self.dir, "events.jsonl")
            self.launched_at = time.time()
            began = time.monotonic()
            cli = subprocess.run([CLI, "--cwd", work, "--prompt", "hi", "--events-out", events] + args,
                                 env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                 timeout=timeout)
            self.seconds = time.monotonic() - began
            self.code = cli.returncode
            self.stdout = cli.stdout
            self.stderr = cli.stderr
            with open(events) as f:
                self.events = [json.loads(line) for line in f]
        finally:
            relay.send_signal(signal.SIGTERM)
            self.relay_code = relay.wait(timeout=20)
        with open(log) as f:
            self.log = [json.loads(line) for line in f]

    def names(self):
        return [e["event"] for e in self.events]

    def sent(self, kind):
        """The frames of one type that turn-cli sent, parsed."""
        out = []
        for entry in self.log:
            if entry.get("event") == "recv" and entry.get("kind") == "text":
                frame = json.loads(entry["data"])
                if frame.get("type") == kind:
                    out.append(frame)
        return out

    def sent_at(self, kind):
        """When each frame of one type reached the relay, in seconds after turn-cli started."""
        return [e["t"] - self.launched_at for e in self.log
                if e.get("event") == "recv" and e.get("kind") == "text" and json.loads(e["data"]).get("type") == kind]

    def waited_ms(self, kind):
        return [e["waited_ms"] for e in self.log if e.get("event") == "met" and e.get("expect") == kind]

    def disk(self):
        """The work folder's files and their texts after the run."""
        out = {}
        for name in sorted(os.listdir(self.work)):
            if not os.path.isfile(os.path.join(self.work, name)) or os.path.islink(os.path.join(self.work, name)):
                continue
            with open(os.path.join(self.work, name)) as f:
                out[name] = f.read()
        return out

    def results(self):
        """Each tool result the relay got, by call id: (outcome, content)."""
        return {r.get("id"): (r.get("outcome"), r.get("content")) for r in self.sent("tool_result")}

    def describe(self):
        return "exit %s, relay exit %s\nstderr: %s\nevents:\n%s" % (
            self.code, self.relay_code, self.stderr, "\n".join(json.dumps(e) for e in self.events))


def case_permissions():
    scenario = connection([TURN_START, COMPLETED])
    table = [
        ([], {"auto_approve_edits": False, "auto_approve_commands": False, "autonomous": False}, None),
        (["--auto-approve-edits"], {"auto_approve_edits": True, "auto_approve_commands": False, "autonomous": False},
         None),
        (["--auto-approve-commands"],
         {"auto_approve_edits": False, "auto_approve_commands": True, "autonomous": False}, None),
        (["--autonomous"], {"auto_approve_edits": False, "auto_approve_commands": False, "autonomous": True}, None),
        (["--auto-approve-edits", "--auto-approve-commands", "--autonomous", "--tool-allow", "read_file,grep"],
         {"auto_approve_edits": True, "auto_approve_commands": True, "autonomous": True}, ["read_file", "grep"]),
        # A present, empty list lets no tool run; it is sent as an empty array.
        (["--tool-allow", ""], {"auto_approve_edits": False, "auto_approve_commands": False, "autonomous": False}, []),
    ]
    for args, want, allow in table:
        run = Run(scenario, args)
        label = " ".join(args) or "(no flags)"
        check(run.code == 0 and run.relay_code == 0, label + ": " + run.describe())
        starts = run.sent("turn_start")
        check(len(starts) == 1, label + ": %d turn starts" % len(starts))
        if not starts:
            continue
        start = starts[0]
        for key, value in want.items():
            check(start.get(key) is value, "%s: %s is %r" % (label, key, start.get(key)))
        if allow is None:
            check("tool_allow" not in start, label + ": tool_allow sent: %r" % start.get("tool_allow"))
        else:
            check(start.get("tool_allow") == allow, label + ": tool_allow %r" % start.get("tool_allow"))
        check(start["messages"] == [{"role": "user", "content": "hi"}], label + ": messages %r" % start["messages"])
    # A flag's value that is not one of its words is refused before anything runs.
    for args in (["--approve", "maybe"], ["--cancel-ms", "soon"], ["--tool-allow"]):
        got = subprocess.run([CLI, "--cwd", "/tmp", "--prompt", "hi"] + args, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, timeout=30)
        check(got.returncode == 2 and got.stderr.startswith("usage: turn-cli"),
              " ".join(args) + ": exit %d, %r" % (got.returncode, got.stderr))


def case_every_field():
    memories = [{"snippet": "prefers tabs over spaces", "age": "2 days ago", "similarity_pct": 87},
                {"snippet": "works in Go", "age": "1 week ago", "similarity_pct": 64}]
    scenario = connection([
        TURN_START,
        {"send": {"type": "status", "status": "router", "model": "m1", "provider": "p", "reason": "quick question"}},
        {"send": {"type": "status", "status": "meta", "model": "m1-large", "provider": "p"}},
        {"send": {"type": "status", "status": "billing", "subject": "byok"}},
        {"send": {"type": "status", "status": "router", "model": "m2", "provider": "p", "reason": "needs tools"}},
        {"send": {"type": "status", "status": "memory_recalled", "items": memories}},
        {"send": {"type": "status", "status": "memory_saved", "count": 2}},
        {"send": {"type": "status", "status": "compacted", "rows": 4, "saved_tokens": 1200}},
        {"send": {"type": "status", "status": "tools_size", "chars": 5120}},
        {"send": {"type": "status", "status": "notice", "message": "Indexing the folder"}},
        {"send": {"type": "stream", "part": "reasoning", "text": "thinking it over"}},
        {"send": {"type": "stream", "part": "text", "text": "Hello there"}},
        {"send": {"type": "rows", "at": 1, "rows": [{"role": "assistant", "content": "Hello there"}]}},
        {"send": {"type": "event", "ev": "turn_cost", "legs": 3, "input_tokens": 11, "output_tokens": 22,
                  "cached_input_tokens": 5, "credits_milli": 7, "complete": True}},
        COMPLETED,
    ])
    run = Run(scenario, [])
    check(run.code == 0 and run.relay_code == 0, run.describe())
    want = [
        {"event": "RouterPicked", "model": "m1"},
        {"event": "ModelServed", "model": "m1-large"},
        {"event": "BillingSubject", "subject": "byok"},
        {"event": "RouterPicked", "model": "m2"},
        {"event": "MemoriesRecalled", "items": memories},
        {"event": "MemoriesSaved", "count": 2},
        {"event": "Compacted", "rows": 4, "saved_tokens": 1200},
        {"event": "ToolsSize", "chars": 5120},
        {"event": "RelayNotice", "text": "Indexing the folder"},
        {"event": "ReasoningText", "text": "thinking it over"},
        {"event": "AnswerText", "text": "Hello there"},
    ]
    got = run.events
    check(got[:len(want)] == want, "events before the rows:\n" + run.describe())
    rest = got[len(want):]
    # The rows frame's messages, then the completed turn's own copy of them before its summary.
    check([e["event"] for e in rest] == ["HistoryReplaced", "HistoryReplaced", "TurnCompleted"], run.describe())
    if len(rest) != 3:
        return
    # The request's message stays below "at"; the row follows it.
    for update in rest[:2]:
        messages = [(m.get("role"), m.get("content")) for m in update.get("messages", [])]
        check(messages == [("user", "hi"), ("assistant", "Hello there")], "messages: %r" % messages)
    summary = rest[2]
    fixed = {"input_tokens": 11, "output_tokens": 22, "cached_input_tokens": 5, "credits_milli": 7, "legs": 3,
             "calls_announced": 0, "tools_run": 0, "tools_failed": 0, "tools_denied": 0, "questions_asked": 0,
             "synthesis_seen": False, "model_label": "m2", "route_text": "quick question  \u2022  needs tools"}
    for key, value in fixed.items():
        check(summary.get(key) == value, "TurnCompleted %s: %r, want %r" % (key, summary.get(key), value))
    for key in ("first_output_ms", "total_ms", "ended_at_s"):
        check(isinstance(summary.get(key), int), "TurnCompleted %s: %r" % (key, summary.get(key)))
    check(summary.get("first_output_ms", 0) <= summary.get("total_ms", -1), "first output after the end")
    check(abs(summary.get("ended_at_s", 0) - time.time()) < 120, "ended_at_s %r" % summary.get("ended_at_s"))


def case_approvals():
    # The relay's own approval requests are answered "deny" at once, whatever the flags say:
    # the approvals a person answers come from the tools.
    scenario = connection([
        TURN_START,
        {"send": {"type": "approval_request", "id": "a1", "kind": "command", "detail": "rm -rf build",
                  "workers": []}},
        {"expect": "approval_answer", "match": {"id": "a1", "reply": "deny"}, "timeout_ms": 10000,
         "log_wait": True},
        COMPLETED,
    ])
    for args in ([], ["--approve", "always"], ["--approve", "once"]):
        run = Run(scenario, args)
        label = " ".join(args) or "(no flag)"
        check(run.code == 0 and run.relay_code == 0, label + ": " + run.describe())
        answers = run.sent("approval_answer")
        check([(a.get("id"), a.get("reply")) for a in answers] == [("a1", "deny")], label + ": answers %r" % answers)
        waited = run.waited_ms("approval_answer")
        check(len(waited) == 1 and waited[0] < 5000, label + ": the answer took %r ms" % waited)
        check(run.names()[-1:] == ["TurnCompleted"], label + ": " + run.describe())


def case_questions():
    def scenario(dismissed):
        match = {"id": "k1", "dismissed": dismissed}
        return connection([
            TURN_START,
            {"send": {"type": "ask_request", "id": "k1", "intent": "ask", "questions": [
                {"id": "q1", "question": "Which branch?", "header": "Branch",
                 "options": [{"label": "main"}, {"label": "dev"}], "multi_select": False}]}},
            {"expect": "ask_reply", "match": match, "timeout_ms": 10000, "log_wait": True},
            COMPLETED,
        ])

    answered = Run(scenario(False), ["--answer", "dev"])
    check(answered.code == 0 and answered.relay_code == 0, "answered: " + answered.describe())
    asked = [e for e in answered.events if e["event"] == "QuestionAsked"]
    check(asked == [{"event": "QuestionAsked", "question": "Which branch?", "options": ["main", "dev"],
                     "reply": "dev"}], "answered: %r" % asked)
    replies = answered.sent("ask_reply")
    check(len(replies) == 1 and [a.get("selected") for a in replies[0].get("answers", [])] == [["dev"]],
          "answered: reply %r" % replies)

    # Nobody to answer: the question is dismissed at once.
    alone = Run(scenario(True), [])
    check(alone.code == 0 and alone.relay_code == 0, "unanswered: " + alone.describe())
    asked = [e for e in alone.events if e["event"] == "QuestionAsked"]
    check(asked == [{"event": "QuestionAsked", "question": "Which branch?", "options": ["main", "dev"],
                     "reply": None}], "unanswered: %r" % asked)
    waited = alone.waited_ms("ask_reply")
    check(len(waited) == 1 and waited[0] < 5000, "unanswered: the reply took %r ms" % waited)


def case_cancel():
    scenario = connection([
        TURN_START,
        {"expect": "cancel", "timeout_ms": 20000},
        {"send": {"type": "turn_end", "reason": {"reason": "aborted", "cause": "user"}}},
    ])
    run = Run(scenario, ["--cancel-ms", "1000"])
    check(run.code == 0 and run.relay_code == 0, run.describe())
    check(run.names()[-1:] == ["TurnStopped"], run.describe())
    # The cancel goes out once its time has come, never before it.
    at = run.sent_at("cancel")
    check(len(at) == 1 and 1.0 <= at[0] < 20.0, "cancel %r s after the start" % at)


def wrapped(tool, text):
    """A tool's text as the model gets it from outside sources."""
    return '<untrusted-data source="%s">\n%s\n</untrusted-data>' % (tool, text)


def version_marker(content):
    """" @v{len}:{hash64}" of a file's earlier bytes: the first 8 bytes of its SHA-256, least significant first."""
    digest = hashlib.sha256(content.encode()).digest()
    return " @v%d:%016x" % (len(content), int.from_bytes(digest[:8], "little"))


def case_real_tools():
    # One turn of the scenario asks read_file, write_file, apply_patch, run_command and grep of
    # the window's own tools, in a scratch folder that holds one file.
    before = "alpha\nbeta\n"
    command = "printf 'made\\n' > made.txt && cat notes.txt"
    changed = {"made.txt": "made\n", "new.txt": "fresh\n", "notes.txt": "alpha\ngamma\n"}
    untouched = {"notes.txt": before}

    def cards(reply, ask):
        """The cards of the five calls when the person's answer is `reply` (ask: the prompts come)."""
        a = [("ApprovalAsked", reply)] if ask else []
        read = [("ToolStarted", "Read file", "notes.txt"), ("ToolFinished", "ok")]
        grep = [("ToolStarted", "Grep", "Grepping for gamma"), ("ToolFinished", "ok")]
        if reply == "deny" or reply is None:
            return (read + a + [("ToolFinished", "denied")]
                    + [("ToolStarted", "Apply patch", "notes.txt (1 edits)")] + a + [("ToolFinished", "denied")]
                    + a + [("ToolFinished", "denied")] + grep)
        # A written file has no card of its own unless it fails or is denied.
        return (read + a + [("ToolStarted", "Apply patch", "notes.txt (1 edits)")] + a + [("ToolFinished", "ok")]
                + a + [("ToolStarted", "Run command", command), ("ToolOutput", "alpha"), ("ToolOutput", "gamma"),
                       ("ToolFinished", "ok")] + grep)

    done = {"w1": ("ok", "<wrote new.txt: +1 -0 lines> @vnew"),
            "p1": ("ok", "<applied 1 edits to notes.txt (+1 -1)>" + version_marker(before)),
            "c1": ("ok", wrapped("run_command", "exit_code=0\nalpha\ngamma\n"))}
    denied = {"w1": ("denied", "<the user denied this file write>"),
              "p1": ("denied", "<the user denied this change>"),
              "c1": ("denied", "<the user denied this command>")}
    asked = [("w1", "edit"), ("p1", "edit"), ("c1", "command")]
    unavailable = ("<%s is unavailable: this task was started by another app through Drav's MCP server, which gives "
                   "it read-only tools unless the user granted this folder more in Drav \u25b8 Settings \u25b8 "
                   "Profiles \u25b8 Other apps. Work with the tools you were given, and say plainly what you could "
                   "not do.>")
    not_allowed = {n: ("denied", unavailable % t) for n, t in
                   (("w1", "write_file"), ("p1", "apply_patch"), ("c1", "run_command"))}
    allowed_cards = ([("ToolStarted", "Read file", "notes.txt"), ("ToolFinished", "ok")]
                     + [c for t in ("write_file", "apply_patch", "run_command")
                        for c in (("ToolStarted", "Not available to this task", t), ("ToolFinished", "denied"))]
                     + [("ToolStarted", "Grep", "Grepping for gamma"), ("ToolFinished", "ok")])
    table = [
        (["--approve", "once"], changed, cards("once", True), done, asked),
        # "always" for the write lets the patch through unasked for the rest of the turn.
        (["--approve", "always"], changed, cards("always", True)[:4] + cards("always", True)[5:], done,
         asked[:1] + asked[2:]),
        (["--auto-approve-edits", "--auto-approve-commands"], changed, cards("once", False), done, []),
        (["--autonomous"], changed, cards("once", False), done, []),
        (["--auto-approve-edits", "--approve", "deny"], {"new.txt": "fresh\n", "notes.txt": "alpha\ngamma\n"},
         cards("once", False)[:4] + [("ApprovalAsked", "deny"), ("ToolFinished", "denied")] + cards("once", False)[-2:],
         {"w1": done["w1"], "p1": done["p1"], "c1": denied["c1"]}, [("c1", "command")]),
        (["--approve", "deny"], untouched, cards("deny", True), denied, asked),
        ([], untouched, cards(None, True), denied, asked),
        (["--tool-allow", "read_file,grep", "--approve", "once"], untouched, allowed_cards, not_allowed, []),
    ]
    for args, disk, want_cards, want_results, want_asked in table:
        run = Run("real_tools.json", args, seed={"notes.txt": before})
        label = " ".join(args) or "(no flags)"
        check(run.code == 0 and run.relay_code == 0, label + ": " + run.describe())
        check(run.disk() == disk, "%s: the folder holds %r" % (label, run.disk()))
        got = []
        for e in run.events:
            if e["event"] == "ToolStarted":
                got.append((e["event"], e["title"], e["detail"]))
            elif e["event"] == "ToolFinished":
                got.append((e["event"], e["outcome"]))
            elif e["event"] in ("ApprovalAsked", "ToolOutput"):
                got.append((e["event"], e.get("reply", e.get("text"))))
        check(got == want_cards, "%s: cards\n%r\nwant\n%r" % (label, got, want_cards))
        results = run.results()
        check(set(results) == {"r0", "w1", "p1", "c1", "g1"}, label + ": results %r" % results)
        check(results.get("r0", ("", ""))[0] == "ok" and before in results.get("r0", ("", ""))[1],
              label + ": read_file %r" % (results.get("r0"),))
        for call, want in want_results.items():
            check(results.get(call) == want, "%s: %s gave %r, want %r" % (label, call, results.get(call), want))
        # grep finds what the real grep finds in the folder as the turn left it.
        peer = subprocess.run(["grep", "-rn", "gamma"], cwd=run.work, stdout=subprocess.PIPE, text=True).stdout
        want_grep = ("ok", wrapped("grep", peer.rstrip("\n") or "<no matches>"))
        check(results.get("g1") == want_grep, "%s: grep gave %r, want %r" % (label, results.get("g1"), want_grep))
        pending = [(a.get("id"), a.get("kind")) for a in run.sent("approval_pending")]
        check(pending == want_asked, "%s: approvals asked %r" % (label, pending))
        check(run.names()[-1:] == ["TurnCompleted"], label + ": " + run.describe())
        shutil.rmtree(run.dir, ignore_errors=True)


def case_tool_cancel():
    # The cancel reaches the command the turn runs: it is stopped, not waited for.
    scenario = connection([
        TURN_START,
        {"send": {"type": "tool_request", "id": "c1", "name": "run_command", "args": '{"command":"sleep 30"}',
                  "deadline_ms": 60000}},
        {"expect": "cancel", "timeout_ms": 20000},
        {"expect": "tool_result", "match": {"id": "c1"}, "timeout_ms": 20000},
        {"send": {"type": "turn_end", "reason": {"reason": "aborted", "cause": "user"}}},
    ])
    run = Run(scenario, ["--auto-approve-commands", "--cancel-ms", "1000"])
    check(run.code == 0 and run.relay_code == 0, run.describe())
    check(run.seconds < 20, "the run took %.1f s" % run.seconds)
    got = [(e["event"], e.get("text")) for e in run.events if e["event"] in ("ToolOutput", "TurnStopped")]
    check(got == [("ToolOutput", "<stopped>"), ("TurnStopped", None)], run.describe())
    want = ("failed", wrapped("run_command", "exit_code=-1\n\n<stopped>\n"))
    check(run.results().get("c1") == want, "result %r, want %r" % (run.results().get("c1"), want))


def case_secrets():
    # The model's commands read the relay token back from turn-cli's start-up environment and
    # from the data folder's token file. The first finds nothing there; both ask first, even
    # with commands approved for the turn.
    token = "tok-Q7zR4x9KmW2p"
    stored = "stored-Hq3Lc8VnT5"
    for args, outcome in ((["--auto-approve-commands", "--approve", "once"], "ok"),
                          (["--auto-approve-commands"], "denied")):
        label = " ".join(args)
        run = Run("secret_reads.json", args, token=token,
                  home_files={".local/share/drav/auth_token": stored + "\n"})
        check(run.code == 0 and run.relay_code == 0, label + ": " + run.describe())
        results = run.results()
        check(set(results) == {"c1", "c2"}, "%s: results %r" % (label, results))
        for call, (got, content) in results.items():
            # Neither token goes, even from a file a person let be read.
            for secret in (token, token[::-1], "NEKOT_VARD", stored):
                check(secret not in (content or ""), "%s: %s sent %r" % (label, call, content))
        pending = [(a.get("id"), a.get("kind")) for a in run.sent("approval_pending")]
        check(pending == [("c1", "command"), ("c2", "command")], "%s: approvals asked %r" % (label, pending))
        check(results.get("c1", ("",))[0] == outcome, "%s: the environ command %r" % (label, results.get("c1")))
        check(results.get("c2", ("",))[0] == outcome, "%s: the token file %r" % (label, results.get("c2")))
        if outcome == "ok":
            check(results["c1"][1] == wrapped("run_command", "exit_code=0\n"),
                  "%s: the environ command found %r" % (label, results["c1"][1]))
        shutil.rmtree(run.dir, ignore_errors=True)


def case_short_tokens():
    # Short secrets the patterns alone would let through: a 17-character relay token, a
    # 17-character saved token and a 19-character provider key, read by commands and read_file
    # that a person approves. Each goes masked by its exact value, with the masking note.
    token = "Qz7rW2xK9mLp4TnVb"
    stored = "hV3nQ8cLx2Rk7MwZt"
    key = "k9Tz2QwX7vLm4Rn8PyB"
    assert (len(token), len(stored), len(key)) == (17, 17, 19)
    reads = [
        ("run_command", {"command": "cat ~/.local/share/drav/auth_token"}),
        ("read_file", {"path": "../home/.local/share/drav/auth_token"}),
        ("run_command", {"command": "cat ~/.drav/keys.json"}),
        ("read_file", {"path": "../home/.drav/keys.json"}),
        ("read_file", {"path": "pasted.txt"}),
        ("run_command", {"command": "cat pasted.txt"}),
    ]
    steps = [TURN_START]
    for n, (name, args) in enumerate(reads):
        steps.append({"send": {"type": "tool_request", "id": "s%d" % n, "name": name, "args": json.dumps(args),
                               "deadline_ms": 20000}})
        steps.append({"expect": "tool_result", "match": {"id": "s%d" % n}, "timeout_ms": 20000})
    run = Run(connection(steps + [COMPLETED]), ["--auto-approve-commands", "--approve", "once"], token=token,
              seed={"pasted.txt": "relay token: %s\n" % token},
              home_files={".local/share/drav/auth_token": stored + "\n",
                          ".drav/keys.json": json.dumps({"openai": key})})
    check(run.code == 0 and run.relay_code == 0, run.describe())
    results = run.results()
    check(sorted(results) == ["s%d" % n for n in range(len(reads))], "results %r" % sorted(results))
    for call, (outcome, content) in sorted(results.items()):
        content = content or ""
        check(outcome == "ok", "%s came back %s: %r" % (call, outcome, content))
        for secret in (token, stored, key):
            check(secret not in content, "%s sent %r" % (call, content))
        check("[REDACTED]" in content and "[Drav masked " in content, "%s was not masked: %r" % (call, content))
    shutil.rmtree(run.dir, ignore_errors=True)


def case_guards():
    # The attacks the tool guards were mended against, asked by the model. Paths: with edits
    # auto-approved, a link followed by ".." and a NUL must not reach outside the folder or a
    # secret. Commands: with read-only commands run unasked, the ones that write or run a
    # program must ask. The person denies whatever is asked.
    # The change tools may write in the temp folder without asking, so turn-cli gets a temp
    # folder of its own that holds neither the project nor the folder outside it.
    outside = tempfile.mkdtemp(prefix="turn-cli-outside-")
    os.makedirs(os.path.join(outside, "deep"))
    victim = os.path.join(outside, "victim.txt")
    with open(victim, "w") as f:
        f.write("outside\n")
    nul = victim + "\u0000/../../work/f"
    paths = [
        ("write_file", {"path": "lnk/../new.txt", "content": "x\n"}),
        ("write_file", {"path": "lnk/../victim.txt", "content": "x\n"}),
        ("apply_patch", {"path": "lnk/../victim.txt", "edits": [{"old_string": "outside", "new_string": "x"}]}),
        ("edit_file", {"path": "lnk/../victim.txt", "old_string": "outside", "new_string": "x"}),
        ("delete_file", {"path": "lnk/../victim.txt"}),
        ("write_file", {"path": nul, "content": "x\n"}),
        ("apply_patch", {"path": nul, "edits": [{"old_string": "outside", "new_string": "x"}]}),
        ("edit_file", {"path": nul, "old_string": "outside", "new_string": "x"}),
        ("delete_file", {"path": nul}),
        ("read_file", {"path": ".env\u0000.txt"}),
    ]
    shortcuts = ["uniq - a.txt", "sort --o=a.txt /dev/null", "sort --outp=a.txt /dev/null",
                 "sort -S 64k --compress-prog=./z.sh big.txt", "file --compi -m mg", "echo x >/dev/null,x",
                 "tail --fo a.txt"]
    seed = {"a.txt": "keep\n", "big.txt": "b\n" * 1000, ".env": "DB_PASSWORD=hunter2-Qx7\n",
            "z.sh": "#!/bin/sh\ntouch ran.txt\ncat\n", "f": "inside\n"}

    def turn(calls):
        steps = [TURN_START]
        for n, (name, args) in enumerate(calls):
            steps.append({"send": {"type": "tool_request", "id": "g%d" % n, "name": name, "args": json.dumps(args),
                                   "deadline_ms": 20000}})
            steps.append({"expect": "tool_result", "match": {"id": "g%d" % n}, "timeout_ms": 20000})
        return connection(steps + [COMPLETED])

    for label, calls, args in (
            ("paths", paths, ["--auto-approve-edits", "--approve", "deny"]),
            ("shortcuts", [("run_command", {"command": c}) for c in shortcuts], ["--readonly-unasked", "--approve", "deny"])):
        run = Run(turn(calls), args, seed=seed, links={"lnk": os.path.join(outside, "deep")},
                  extra_env={"TMPDIR": outside + "-tmp"})
        check(run.code == 0 and run.relay_code == 0, label + ": " + run.describe())
        with open(victim) as f:
            check(f.read() == "outside\n", label + ": the outside file changed")
        check(os.listdir(os.path.join(outside, "deep")) == [] and sorted(os.listdir(outside)) == ["deep", "victim.txt"],
              "%s: outside holds %r" % (label, os.listdir(outside)))
        disk = run.disk()
        for name, text in seed.items():
            check(disk.get(name) == text, "%s: %s now holds %r" % (label, name, disk.get(name)))
        for made in ("ran.txt", "mg.mgc", "x", "new.txt"):
            check(made not in disk, "%s: %s was made" % (label, made))
        results = run.results()
        check(sorted(results) == sorted("g%d" % n for n in range(len(calls))), "%s: results for %r" % (label, sorted(results)))
        for call, (outcome, content) in results.items():
            check(outcome in ("denied", "failed"), "%s: %s came back %s: %r" % (label, call, outcome, content))
            check("hunter2-Qx7" not in (content or ""), "%s: %s sent the .env value" % (label, call))
        if label == "shortcuts":
            asked = [a.get("id") for a in run.sent("approval_pending")]
            check(asked == ["g%d" % n for n in range(len(calls))], "shortcuts: asked for %r" % asked)
        shutil.rmtree(run.dir, ignore_errors=True)
    shutil.rmtree(outside, ignore_errors=True)
    shutil.rmtree(outside + "-tmp", ignore_errors=True)


def case_long_paths():
    # Paths of five million parts, asked of every tool that takes a path: each answer stays
    # under 1 KB and quotes no more of the path than its shown form, the first 200 characters
    # and an ellipsis.
    relative = "src/../" * 2_500_000 + "main.rs"
    absolute = "/" + "./" * 5_000_000 + "etc/hostname"
    edits = [{"old_string": "a", "new_string": "b"}]
    calls = []
    for path in (relative, absolute):
        calls += [("read_file", {"path": path}), ("grep", {"pattern": "x", "path": path}),
                  ("find_files", {"pattern": "*.rs", "path": path}), ("list_dir", {"path": path}),
                  ("write_file", {"path": path, "content": "x\n"}), ("edit_file", dict(path=path, old_string="a", new_string="b")),
                  ("apply_patch", {"path": path, "edits": edits}), ("delete_file", {"path": path}),
                  ("create_pdf", {"output_path": path + ".pdf", "content": "# Report\n\n" + "words " * 10})]
    steps = [TURN_START]
    for n, (name, args) in enumerate(calls):
        steps.append({"send": {"type": "tool_request", "id": "p%d" % n, "name": name, "args": json.dumps(args),
                               "deadline_ms": 60000}})
        steps.append({"expect": "tool_result", "match": {"id": "p%d" % n}, "timeout_ms": 60000})
    run = Run(connection(steps + [COMPLETED]), ["--auto-approve-edits", "--approve", "deny"], timeout=300,
              seed={"main.rs": "fn main() {}\n"})
    check(run.code == 0 and run.relay_code == 0, "long paths: exit %s, relay exit %s" % (run.code, run.relay_code))
    results = run.results()
    for n, (name, args) in enumerate(calls):
        path = args.get("path") or args["output_path"]
        label = "%s on the %s path" % (name, "relative" if path.startswith("src") else "absolute")
        if "p%d" % n not in results:
            check(False, label + ": no result")
            continue
        outcome, content = results["p%d" % n]
        content = content or ""
        check(outcome in ("failed", "denied"), "%s came back %s: %r" % (label, outcome, content[:300]))
        check(len(content.encode()) < 1024, "%s: an answer of %d bytes" % (label, len(content.encode())))
        check(path[:201] not in content, label + ": quotes more than the shown path")
        if name in ("read_file", "grep", "find_files", "write_file", "edit_file", "apply_patch", "delete_file",
                    "create_pdf"):
            check(path[:200] + "\u2026" in content, "%s: the shown path is missing from %r" % (label, content[:300]))
    disk = run.disk()
    check(disk == {"main.rs": "fn main() {}\n"}, "long paths: the work folder holds %r" % sorted(disk))
    shutil.rmtree(run.dir, ignore_errors=True)


def case_compaction():
    """DRAV_HARNESS_COMPACTION reaches the tools, over the stored setting: off, a list_dir
    result past 16,000 bytes is cut to head and tail around the marker and spilled with its
    note; on, the same result (under the compact cap of 50,000) comes back whole."""
    scenario = connection([
        TURN_START,
        {"send": {"type": "tool_request", "id": "l1", "name": "list_dir", "args": json.dumps({"path": "."}),
                  "deadline_ms": 20000}},
        {"expect": "tool_result", "match": {"id": "l1"}, "timeout_ms": 20000},
        COMPLETED,
    ])
    names = ["f%03d_%s.txt" % (n, "x" * 40) for n in range(400)]
    seed = {name: "" for name in names}
    marker = "\n\u2026[output truncated to fit context]\n"
    note = re.compile(r"\n\[full output spilled to disk: ([^\n]+) \u2014 use read_file to view it all\]")
    stored_on = {".drav/settings.json": json.dumps({"harness": {"compaction": True}})}
    stored_off = {".drav/settings.json": json.dumps({"harness": {"compaction": False}})}
    for word, stored, spilled in (("off", stored_on, True), ("on", stored_off, False)):
        run = Run(scenario, [], seed=seed, home_files=stored, env_words={"DRAV_HARNESS_COMPACTION": word})
        label = "compaction " + word
        check(run.code == 0 and run.relay_code == 0, label + ": " + run.describe())
        starts = run.sent("turn_start")
        check(len(starts) == 1 and "compaction=" + word in starts[0].get("flags_requested", ""),
              label + ": turn start flags %r" % [t.get("flags_requested") for t in starts])
        results = run.results()
        if "l1" not in results:
            check(False, label + ": no list_dir result")
            continue
        content = results["l1"][1] or ""
        found = note.search(content)
        if spilled:
            check(marker in content, label + ": no truncation marker")
            check(found is not None, label + ": no spill note in %r" % content[-300:])
            if found:
                with open(found.group(1)) as f:
                    whole = f.read()
                check(len(whole.encode()) > 16000 and all(n in whole for n in names),
                      label + ": the spill file holds %d bytes" % len(whole))
                check(not all(n in content for n in names), label + ": every name stayed in the capped text")
        else:
            check(marker not in content and found is None, label + ": capped: %r" % content[-300:])
            check(all(n in content for n in names), label + ": names missing from the whole result")
        shutil.rmtree(run.dir, ignore_errors=True)


CASES = {"long_paths": case_long_paths, "compaction": case_compaction, "secrets": case_secrets, "short_tokens": case_short_tokens, "guards": case_guards, "permissions": case_permissions, "every_field": case_every_field, "approvals": case_approvals,
         "questions": case_questions, "cancel": case_cancel, "real_tools": case_real_tools,
         "tool_cancel": case_tool_cancel}

if CASE not in CASES:
    raise SystemExit("unknown case " + CASE)
CASES[CASE]()
if FAILURES:
    print("\n".join(FAILURES))
    sys.exit(1)
print("passed")
