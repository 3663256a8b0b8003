// node task_commands.mjs DRAV ROOT: a task's commands end with the task. The task runs
// `(sleep A &); sleep B` (A left to init by its subshell, B its foreground command); kill -9 of
// `drav mcp serve` and, separately, of its task process, 20 times each, leaves neither running.
// A task that ends leaves none of its background jobs.
import fs from "node:fs";
import path from "node:path";
import { check, sdk, serverEnv, startRelay, tempHome } from "./mcp_peer.mjs";

const [drav, root] = process.argv.slice(2);
const { Client, StdioClientTransport } = sdk(root);
const ROUNDS = 20;

// Numbers no other test sleeps for, so the processes found are this run's.
const base = 7_100_000 + (process.pid % 100_000) * 4;
const orphan = String(base), foreground = String(base + 1), background = String(base + 2);

function processes() {
  const out = [];
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const argv = fs.readFileSync(`/proc/${name}/cmdline`, "utf8").split("\0").filter(Boolean);
      const stat = fs.readFileSync(`/proc/${name}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (fields[0] !== "Z") out.push({ pid: Number(name), ppid: Number(fields[1]), argv });
    } catch {
      // gone while listed
    }
  }
  return out;
}
const sleeping = (n) => processes().filter((p) => p.argv.length === 2 && p.argv[0] === "sleep" && p.argv[1] === n);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(what, fn, ms) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (fn()) return true;
    await sleep(20);
  }
  return fn();
}

function toolCall(id, args) {
  return { send: { type: "tool_request", id, name: "run_command", args: JSON.stringify(args), deadline_ms: 120000 } };
}
const TURN_START = { expect: "turn_start", timeout_ms: 20000 };
// The first connection is the task that ends; every later one (the last repeats) the one killed.
const connections = [
  { upgrade: { status: 101, protocol: "23" }, steps: [
    TURN_START,
    toolCall("b1", { command: `sleep ${background}`, run_in_background: true }),
    { expect: "tool_result", match: { id: "b1" }, timeout_ms: 20000 },
    { send: { type: "turn_end", reason: { reason: "completed" } } },
  ] },
  { upgrade: { status: 101, protocol: "23" }, steps: [
    TURN_START,
    toolCall("k1", { command: `(sleep ${orphan} &); sleep ${foreground}` }),
    { expect: "tool_result", match: { id: "k1" }, timeout_ms: 120000 },
  ] },
];

const t = tempHome();
fs.writeFileSync(path.join(t.home, ".drav", "settings.json"), JSON.stringify({ mcp_folders: [{ path: t.work, run: true }] }));
const relay = await startRelay(root, t.home, connections);

async function serve() {
  const transport = new StdioClientTransport({ command: drav, args: ["mcp", "serve"], env: serverEnv(t, relay.url), stderr: "ignore" });
  const client = new Client({ name: "task-commands", version: "1.0.0" }, { capabilities: {} });
  await client.connect(transport);
  return { client, transport };
}
async function startTask(client) {
  const start = await client.callTool({ name: "start_task", arguments: { folder: t.work, task: "run it" } });
  check(start.isError === false, "start_task accepted: " + JSON.stringify(start.structuredContent));
  return start.structuredContent.task_id;
}
const taskProcess = (server) =>
  processes().find((p) => p.ppid === server && p.argv[1] === "mcp" && p.argv[2] === "task");

try {
  {
    const { client } = await serve();
    const id = await startTask(client);
    const got = await client.callTool({ name: "get_task", arguments: { task_id: id, wait_seconds: 50 } }, undefined,
      { timeout: 70000 });
    check(got.structuredContent.status !== "running", `the task ended (${got.structuredContent.ending})`);
    check(await until("no job", () => sleeping(background).length === 0, 5000),
      "the background job the ended task started is gone");
    await client.close();
  }

  for (const victim of ["server", "task"]) {
    let left = 0;
    for (let i = 0; i < ROUNDS; ++i) {
      const { client, transport } = await serve();
      const server = transport.pid;
      await startTask(client);
      const running = await until("commands", () => sleeping(orphan).length === 1 && sleeping(foreground).length === 1, 30000);
      check(running, `round ${i}: the task's commands run`);
      const task = taskProcess(server);
      check(task !== undefined, `round ${i}: the task process is found`);
      process.kill(victim === "server" ? server : task.pid, "SIGKILL");
      const gone = await until("gone", () => sleeping(orphan).length === 0 && sleeping(foreground).length === 0, 10000);
      if (!gone) {
        ++left;
        for (const p of [...sleeping(orphan), ...sleeping(foreground)]) process.kill(p.pid, "SIGKILL");
      }
      if (victim === "server") {
        check(await until("task gone", () => taskProcess(server) === undefined &&
          !processes().some((p) => p.pid === task.pid), 10000), `round ${i}: the task process ended with its server`);
      }
      await client.close().catch(() => {});
    }
    check(left === 0, `kill -9 of the ${victim}: ${left} of ${ROUNDS} rounds left a command running`);
  }
} catch (e) {
  console.error(e);
  process.exitCode = 1;
}
for (const n of [orphan, foreground, background]) for (const p of sleeping(n)) process.kill(p.pid, "SIGKILL");
await relay.stop().catch(() => {});
fs.rmSync(t.home, { recursive: true, force: true });
process.exit(process.exitCode ?? 0);
