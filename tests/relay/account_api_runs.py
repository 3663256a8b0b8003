"""API runs: POST /v1/api/runs opens a run; POST /v1/api/runs/<id>/end records its ending.

State: "api_runs": {"next": N, "expires_at": seconds or 0, "refuse": {"status", "code", "message"}
or absent, "opened": [request bodies], "ended": {run id: [endings]}}.
"""

import json


def _runs(state):
    runs = state.setdefault("api_runs", {})
    runs.setdefault("next", 1)
    runs.setdefault("opened", [])
    runs.setdefault("ended", {})
    return runs


def open_run(state, method, path, body):
    runs = _runs(state)
    request = json.loads(body or b"{}")
    runs["opened"].append(request)
    refuse = runs.get("refuse")
    if refuse:
        return refuse.get("status", 402), {"code": refuse.get("code"), "message": refuse.get("message")}
    n = runs["next"]
    runs["next"] = n + 1
    return 200, {"run_id": "run-%d" % n, "token": "run-token-%d" % n, "expires_at": runs.get("expires_at", 0)}


def end_run(state, method, path, body):
    parts = path.split("/")
    if len(parts) != 6 or parts[5] != "end":
        return 404, {"code": "not_found", "message": "no such route"}
    runs = _runs(state)
    run_id = parts[4]
    if not run_id.startswith("run-") or int(run_id[4:] or 0) >= runs["next"]:
        return 404, {"code": "unknown_run", "message": "no such run"}
    runs["ended"].setdefault(run_id, []).append(json.loads(body or b"{}").get("ending"))
    return 200, {"recorded": True}


ROUTES = [("POST", "/v1/api/runs/", end_run), ("POST", "/v1/api/runs", open_run)]
