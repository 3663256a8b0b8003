// node fact_children_end.mjs DRAV ROOT: a task's turn starts the environment probe, whose
// `pip --version` (a fake first on the login shell's PATH) sleeps; `drav mcp serve` ends, by
// its client closing and then by SIGTERM, and 2 s later none of the fake's processes runs.
import fs from "node:fs";
import path from "node:path";
import { check, sdk, serverEnv, startRelay, tempHome } from "./mcp_peer.mjs";

const [drav, root] = process.argv.slice(2);
const { Client, StdioClientTransport } = sdk(root);

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const running = (pid) => {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat[stat.lastIndexOf(")") + 2] !== "Z";
  } catch {
    return false;
  }
};
const pidsIn = (file) => (fs.existsSync(file) ? fs.readFileSync(file, "utf8").split("\n").filter(Boolean).map(Number) : []);

async function round(end) {
  const t = tempHome();
  const bin = path.join(t.home, "fakebin");
  const pids = path.join(t.home, "pip.pids");
  fs.mkdirSync(bin);
  fs.writeFileSync(path.join(bin, "pip"), `#!/bin/sh\necho $$ >> '${pids}'\nsleep 30 &\necho $! >> '${pids}'\nwait\n`, { mode: 0o700 });
  // The login shell puts the fake first on PATH, as a profile would.
  const shell = path.join(t.home, "login-shell");
  fs.writeFileSync(shell, `#!/bin/sh\n[ "$1" = --version ] && { echo 'login-shell 1.0'; exit 0; }\n` +
    `PATH='${bin}':$PATH\nexport PATH\nexec /bin/sh -c "$4"\n`, { mode: 0o700 });
  // The turn waits for a cancel that never comes: the task runs until the server ends.
  const relay = await startRelay(root, t.home, [{ upgrade: { status: 101, protocol: "23" },
    steps: [{ expect: "turn_start", timeout_ms: 60000 }, { expect: "cancel", timeout_ms: 60000 }] }]);
  const env = serverEnv(t, relay.url, { SHELL: shell, PATH: bin + ":" + process.env.PATH });
  const transport = new StdioClientTransport({ command: drav, args: ["mcp", "serve"], env, stderr: "inherit" });
  const client = new Client({ name: "fact-children", version: "1.0.0" }, { capabilities: {} });
  try {
    await client.connect(transport);
    const server = transport._process;
    const exited = new Promise((resolve) => server.on("exit", (code, signal) => resolve(signal ?? code)));
    const start = await client.callTool({ name: "start_task", arguments: { folder: t.work, task: "say hello" } });
    check(start.isError === false, `${end}: start_task accepted`);
    const until = Date.now() + 60000;
    while (pidsIn(pids).length < 2 && Date.now() < until) await sleep(10);
    check(pidsIn(pids).length >= 2, `${end}: the probe's pip runs`);
    if (end === "close") await client.close();
    else server.kill("SIGTERM");
    const how = await exited;
    check(end === "close" ? how === 0 : how === 143 || how === "SIGTERM", `${end}: the server ended (${how})`);
    const gone = Date.now() + 2000;
    let left = pidsIn(pids).filter(running);
    while (left.length && Date.now() < gone) {
      await sleep(20);
      left = left.filter(running);
    }
    check(left.length === 0, `${end}: no fake pip left 2 s after the server (${left.join(" ")})`);
  } finally {
    for (const pid of pidsIn(pids)) if (running(pid)) process.kill(pid, "SIGKILL");
    await client.close().catch(() => {});
    await relay.stop().catch(() => {});
  }
}

try {
  await round("close");
  await round("term");
} catch (e) {
  console.error(e);
  process.exitCode = 1;
}
process.exit(process.exitCode ?? 0);
