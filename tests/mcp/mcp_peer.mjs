// Shared pieces of the MCP client tests: the SDK from tests/peers, a temporary home with a
// provider key, and the fake relay with its API-run routes.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";

export function sdk(root) {
  const require = createRequire(path.join(root, "tests/peers/package.json"));
  return {
    Client: require("@modelcontextprotocol/sdk/client/index.js").Client,
    StdioClientTransport: require("@modelcontextprotocol/sdk/client/stdio.js").StdioClientTransport,
    types: require("@modelcontextprotocol/sdk/types.js"),
  };
}

export function check(ok, what) {
  if (!ok) {
    console.error("FAIL: " + what);
    process.exitCode = 1;
    throw new Error(what);
  }
  console.log("ok: " + what);
}

export function tempHome() {
  const home = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), "drav-mcp-")));
  fs.mkdirSync(path.join(home, ".drav"), { recursive: true });
  fs.writeFileSync(path.join(home, ".drav", "keys.json"), JSON.stringify({ openai: "sk-test" }));
  const work = path.join(home, "work");
  fs.mkdirSync(work);
  return { home, work, data: path.join(home, "data") };
}

// Starts fake_relay.py in account mode (its API runs are run-1, run-2, ...); resolves to
// { url, bodies, state, stop }.
export async function startRelay(root, home, connections = undefined) {
  const scenario = path.join(home, "relay.json");
  const log = path.join(home, "relay.log");
  fs.writeFileSync(scenario, JSON.stringify({ account: { api_runs: {} }, ...(connections ? { connections } : {}) }));
  const child = spawn("/usr/bin/python3", [path.join(root, "tests/relay/fake_relay.py"), "--scenario", scenario, "--log", log],
    { stdio: ["ignore", "pipe", "inherit"] });
  const port = await new Promise((resolve, reject) => {
    let buf = "";
    child.stdout.on("data", (d) => {
      buf += d;
      const m = buf.match(/listening (\d+)/);
      if (m) resolve(m[1]);
    });
    child.on("exit", () => reject(new Error("fake relay ended")));
  });
  return {
    url: "http://127.0.0.1:" + port,
    state: async () => (await fetch("http://127.0.0.1:" + port + "/__fake/state")).json(),
    bodies: () => fs.readFileSync(log, "utf8").split("\n").filter(Boolean).map((l) => JSON.parse(l))
      .filter((e) => e.event === "body"),
    requests: () => fs.readFileSync(log, "utf8").split("\n").filter(Boolean).map((l) => JSON.parse(l))
      .filter((e) => e.event === "request"),
    stop: () => new Promise((resolve) => { child.on("exit", resolve); child.kill("SIGTERM"); }),
  };
}

export function serverEnv(t, relayUrl, extra = {}) {
  return {
    PATH: process.env.PATH,
    HOME: t.home,
    XDG_DATA_HOME: t.data,
    DRAV_API_KEY: "drav_sk_test",
    DRAV_RELAY_URL: relayUrl,
    DRAV_SUPPORT_LOG: "0",
    ...extra,
  };
}

// The relay ending of a task's recorded ending.
export function taskEndingCode(e) {
  if (e === "done") return "done";
  if (["error", "rate_limited", "auth_required", "credits_exhausted"].includes(e)) return "relay_error";
  if (e === "stopped" || e === "cancelled") return "cancelled";
  if (["deadline", "server_stopped", "approval_expired", "own_keys_missing"].includes(e)) return e;
  if (e === "approval_unreachable") return "approval_refused";
  return "failed";
}
