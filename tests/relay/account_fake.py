"""The fake relay's account mode: stateful stand-ins for the relay's account resources.

A scenario turns it on with an "account" object; each module reads its own key:

  "account": {"api_runs": {...}, "team_shared": {"mode": "ok", "team": {"id": "t1", "name": "Acme"},
                              "access": "write", "role": "owner", "etag": true,
                              "member": "ada@example.com", "items": [item, ...]}}

item: {"id", "kind", "name", "version", "body", "updated_by", "updated_at"}.

/v1/team/shared             GET: the list with versions and an ETag ("\"g<generation>\"", none
                            when "etag" is false); 304 on a matching if-none-match; mode "404"
                            and "501" answer that status, "disabled" says enabled false,
                            "no_team" leaves out the team, "access_none" gives access "none".
/v1/team/shared/<id>        GET: the item; PUT: stores {kind, name, body}, version + 1 (1 when
                            new), answers {"version": n}; DELETE: answers {"deleted": true}.
                            PUT and DELETE compare if-match with "\"<version>\"" of the stored
                            item and answer 412 with a message when they differ (or when the
                            item is gone); a DELETE of a missing item without if-match is 404.
/v1/api/runs, /v1/api/runs/<id>/end: API runs kept as state (account_api_runs.py).
Control, never logged as relay traffic of the product:
/__fake/state               GET: the whole account state but the team's (API runs).
/__fake/team_shared         GET: the module's state; POST: merges the given keys into it.
/__fake/fault               POST {"method", "path" | "path_prefix", "status", "body",
                            "headers", "delay_ms", "pad_to"}: the next matching request gets
                            this answer instead; "pad_to" pads a JSON object body to exactly
                            that many bytes; "times" (default 1) answers that many requests.
"""

import json
import urllib.parse

import account_api_runs


def compact(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)


def padded(value, size):
    """The compact text of an object, padded with a "pad" member to exactly size bytes."""
    base = compact(value).encode()
    bare = compact(dict(value, pad="")).encode()
    extra = size - len(bare)
    if extra < 0:
        raise ValueError("pad_to smaller than the body")
    text = compact(dict(value, pad="x" * extra)).encode()
    assert len(text) == size, (len(text), size, len(base))
    return text


class TeamShared:
    def __init__(self, state):
        self.state = {
            "mode": "ok",
            "team": {"id": "t1", "name": "Acme"},
            "access": "write",
            "role": "owner",
            "etag": True,
            "member": "ada@example.com",
            "items": [],
        }
        self.state.update(state or {})
        self.generation = 1

    def etag(self):
        return '"g%d"' % self.generation if self.state.get("etag", True) else None

    def find(self, item_id):
        for item in self.state["items"]:
            if item["id"] == item_id:
                return item
        return None

    def handle(self, method, path, headers, body):
        h = {k.lower(): v for k, v in headers}
        if path == "/v1/team/shared" and method == "GET":
            return self.list(h)
        if not path.startswith("/v1/team/shared/"):
            return None
        item_id = urllib.parse.unquote(path[len("/v1/team/shared/"):])
        item = self.find(item_id)
        if method == "GET":
            if item is None:
                return {"status": 404, "body": compact({"message": "No such item."})}
            return {"status": 200, "body": compact(item)}
        if method in ("PUT", "DELETE"):
            want = h.get("if-match")
            if want is not None and (item is None or want != '"%d"' % item["version"]):
                return {"status": 412, "body": compact({"message": "Someone changed this item meanwhile; refresh and try again."})}
            if method == "DELETE":
                if item is None:
                    return {"status": 404, "body": compact({"message": "No such item."})}
                self.state["items"].remove(item)
                self.generation += 1
                return {"status": 200, "body": compact({"deleted": True})}
            sent = json.loads(body.decode("utf-8"))
            if item is None:
                item = {"id": item_id, "version": 0, "updated_at": 0}
                self.state["items"].append(item)
            item.update(kind=sent["kind"], name=sent["name"], body=sent["body"], version=item["version"] + 1,
                        updated_by=self.state.get("member"), updated_at=item.get("updated_at", 0) + 1)
            self.generation += 1
            return {"status": 200, "body": compact({"version": item["version"]})}
        return None

    def list(self, h):
        mode = self.state.get("mode", "ok")
        if mode in ("404", "501"):
            return {"status": int(mode), "body": ""}
        tag = self.etag()
        if tag is not None and h.get("if-none-match") == tag:
            return {"status": 304, "body": "", "headers": {"ETag": tag}}
        answer = {
            "enabled": mode != "disabled",
            "access": "none" if mode == "access_none" else self.state["access"],
            "role": self.state["role"],
            "objects": [
                {k: item.get(k) for k in ("id", "kind", "version", "updated_by", "updated_at")}
                for item in self.state["items"]
            ],
        }
        if mode != "no_team":
            answer["team"] = self.state["team"]
        headers = {"ETag": tag} if tag is not None else {}
        return {"status": 200, "body": compact(answer), "headers": headers}


class Account:
    def __init__(self, scenario):
        self.team_shared = TeamShared(scenario.get("team_shared"))
        self.state = json.loads(json.dumps({k: v for k, v in scenario.items() if k != "team_shared"}))
        self.faults = []

    def control(self, method, path, body):
        """Answers the test's own /__fake/ requests; None when the path is not one."""
        if not path.startswith("/__fake/"):
            return None
        data = json.loads(body.decode("utf-8")) if body else {}
        if path == "/__fake/fault" and method == "POST":
            self.faults.append(data)
            return {"status": 200, "body": "{}"}
        if path == "/__fake/team_shared":
            if method == "POST":
                self.team_shared.state.update(data)
                self.team_shared.generation += 1
            return {"status": 200, "body": compact(self.team_shared.state)}
        if path == "/__fake/state" and method == "GET":
            return {"status": 200, "body": compact(self.state)}
        return {"status": 404, "body": ""}

    def take_fault(self, method, path):
        for n, fault in enumerate(self.faults):
            hit = fault.get("path") == path if "path" in fault else path.startswith(fault.get("path_prefix", "\0"))
            if hit and fault.get("method", method) == method:
                fault["times"] = fault.get("times", 1) - 1
                if fault["times"] <= 0:
                    del self.faults[n]
                answer = dict(fault)
                if "pad_to" in fault:
                    answer["body"] = padded(fault.get("body", {}), fault["pad_to"])
                elif not isinstance(fault.get("body", ""), str):
                    answer["body"] = compact(fault["body"])
                return answer
        return None

    def handle(self, method, path, headers, body):
        fault = self.take_fault(method, path)
        if fault is not None:
            return fault
        for m, prefix, handler in account_api_runs.ROUTES:
            if m == method and path.startswith(prefix):
                status, value = handler(self.state, method, path, body)
                return {"status": status, "body": compact(value)}
        return self.team_shared.handle(method, path, headers, body)
