// node task_commands.mjs DRAV ROOT: a task's commands end with the task. The task runs
// `(sleep A &); (setsid sleep S &); sleep B` (A orphaned by its subshell, S orphaned and out of
// the task's session, B its foreground command); kill -9 of `drav mcp serve` and, separately, of
// its task process, 20 times each, leaves none running. A task that ends leaves none of its
// background jobs, and five that end leave none of the commands that left their session.
import fs from "node:fs";
import path from "node:path";
import { check, sdk, serverEnv, startRelay, tempHome } from "./mcp_peer.mjs";

const [drav, root] = process.argv.slice(2);
const { Client, StdioClientTransport } = sdk(root);
const ROUNDS = 20;

// Numbers no other test sleeps for, so the processes found are this run's.
const base = 7_100_000 + (process.pid % 100_000) * 4;
const orphan = String(base), foreground = String(base + 1), background = String(base + 2);
const escaped = String(base + 3);
const NORMAL_ENDS = 5;

// The live processes whose command line `wanted` takes (a scan of /proc, read once per look:
// a loaded machine runs many processes, and each look reads every one's command line).
function processes(wanted = () => true) {
  const out = [];
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const argv = fs.readFileSync(`/proc/${name}/cmdline`, "utf8").split("\0").filter(Boolean);
      if (!wanted(argv)) continue;
      const stat = fs.readFileSync(`/proc/${name}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (fields[0] !== "Z") out.push({ pid: Number(name), ppid: Number(fields[1]), argv });
    } catch {
      // gone while listed
    }
  }
  return out;
}
const isSleep = (argv, n) => argv.length === 2 && argv[0] === "sleep" && argv[1] === n;
const sleeping = (n) => processes((argv) => isSleep(argv, n));
// How many of the orphan's, the escaped one's and the foreground command's sleeps run, from one scan.
function commandsRunning() {
  const found = processes((argv) => [orphan, escaped, foreground].some((n) => isSleep(argv, n)));
  return [orphan, escaped, foreground].map((n) => found.filter((p) => p.argv[1] === n).length);
}
// Whether a process of that id lives (not a zombie).
function alive(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2)[0] !== "Z";
  } catch {
    return false;
  }
}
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
// The first connections are the tasks that end; every later one (the last repeats) the one killed.
const ending = (...steps) => ({ upgrade: { status: 101, protocol: "23" }, steps: [
  TURN_START, ...steps, { send: { type: "turn_end", reason: { reason: "completed" } } },
] });
const connections = [
  ending(
    toolCall("b1", { command: `sleep ${background}`, run_in_background: true }),
    { expect: "tool_result", match: { id: "b1" }, timeout_ms: 20000 }),
  ...Array.from({ length: NORMAL_ENDS }, (_, i) => ending(
    toolCall(`n${i}`, { command: `(setsid sleep ${escaped} &); true` }),
    { expect: "tool_result", match: { id: `n${i}` }, timeout_ms: 20000 })),
  { upgrade: { status: 101, protocol: "23" }, steps: [
    TURN_START,
    toolCall("k1", { command: `(sleep ${orphan} &); (setsid sleep ${escaped} &); sleep ${foreground}` }),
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
  processes((argv) => argv[1] === "mcp" && argv[2] === "task").find((p) => p.ppid === server);

try {
  {
    const { client } = await serve();
    const id = await startTask(client);
    const got = await client.callTool({ name: "get_task", arguments: { task_id: id, wait_seconds: 50 } }, undefined,
      { timeout: 70000 });
    check(got.structuredContent.status !== "running", `the task ended (${got.structuredContent.ending})`);
    check(await until("no job", () => sleeping(background).length === 0, 5000),
      "the background job the ended task started is gone");
    let left = 0;
    for (let i = 0; i < NORMAL_ENDS; ++i) {
      const task = await startTask(client);
      const end = await client.callTool({ name: "get_task", arguments: { task_id: task, wait_seconds: 50 } }, undefined,
        { timeout: 70000 });
      check(end.structuredContent.status !== "running", `ending ${i}: the task ended (${end.structuredContent.ending})`);
      if (!(await until("escaped gone", () => sleeping(escaped).length === 0, 5000))) {
        ++left;
        for (const p of sleeping(escaped)) process.kill(p.pid, "SIGKILL");
      }
    }
    check(left === 0, `${left} of ${NORMAL_ENDS} tasks that ended left a command that left their session`);
    await client.close();
  }

  for (const victim of ["server", "task"]) {
    let left = 0;
    for (let i = 0; i < ROUNDS; ++i) {
      const { client, transport } = await serve();
      const server = transport.pid;
      await startTask(client);
      const running = await until("commands", () => commandsRunning().join() === "1,1,1", 30000);
      check(running, `round ${i}: the task's commands run`);
      const task = taskProcess(server);
      check(task !== undefined, `round ${i}: the task process is found`);
      process.kill(victim === "server" ? server : task.pid, "SIGKILL");
      const gone = await until("gone", () => commandsRunning().join() === "0,0,0", 10000);
      if (!gone) {
        ++left;
        for (const n of [orphan, escaped, foreground]) for (const p of sleeping(n)) process.kill(p.pid, "SIGKILL");
      }
      if (victim === "server") {
        check(await until("task gone", () => !alive(task.pid) && taskProcess(server) === undefined, 10000),
          `round ${i}: the task process ended with its server`);
      }
      await client.close().catch(() => {});
    }
    check(left === 0, `kill -9 of the ${victim}: ${left} of ${ROUNDS} rounds left a command running`);
  }
} catch (e) {
  console.error(e);
  process.exitCode = 1;
}
for (const n of [orphan, escaped, foreground, background]) for (const p of sleeping(n)) process.kill(p.pid, "SIGKILL");
await relay.stop().catch(() => {});
fs.rmSync(t.home, { recursive: true, force: true });
process.exit(process.exitCode ?? 0);
