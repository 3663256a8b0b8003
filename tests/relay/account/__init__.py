"""Account mode of the fake relay: resources of the relay's account interface kept as state.

The state is seeded from the scenario's "account" object and lives in memory. Each resource is a
module with ROUTES, a list of (method, path prefix, handler); a handler takes (state, method,
path, body bytes) and returns (status, JSON value). The control route /__fake/ reads the state
(GET /__fake/state) and queues faults (POST /__fake/fault {"path_prefix", "status", "body",
"delay_ms", "times"}), which answer matching requests before any resource does.
"""

import json

from . import api_runs

RESOURCES = [api_runs]


class Account:
    def __init__(self, seed):
        self.state = json.loads(json.dumps(seed or {}))
        self.faults = []

    def fault_for(self, path):
        for f in self.faults:
            if path.startswith(f.get("path_prefix", "")):
                f["times"] = f.get("times", 1) - 1
                if f["times"] <= 0:
                    self.faults.remove(f)
                return f
        return None

    def handle(self, method, path, body):
        """None when no account route matches; else (status, body value or text, delay_ms)."""
        if path == "/__fake/state" and method == "GET":
            return 200, self.state, 0
        if path == "/__fake/fault" and method == "POST":
            self.faults.append(json.loads(body or b"{}"))
            return 200, {"queued": len(self.faults)}, 0
        fault = self.fault_for(path)
        if fault is not None:
            return fault.get("status", 500), fault.get("body", ""), fault.get("delay_ms", 0)
        for resource in RESOURCES:
            for m, prefix, handler in resource.ROUTES:
                if m == method and path.startswith(prefix):
                    status, value = handler(self.state, method, path, body)
                    return status, value, 0
        return None
