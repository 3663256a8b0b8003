// node own_task.mjs DRAV ROOT: start_task on the real binary starts `drav mcp task` and the
// task ends as that process reports.
import { check, sdk, serverEnv, startRelay, taskEndingCode, tempHome } from "./mcp_peer.mjs";

const [drav, root] = process.argv.slice(2);
const { Client, StdioClientTransport } = sdk(root);
const t = tempHome();
// The turn's channel refuses the run's token, so the task process ends at once with its report.
const relay = await startRelay(root, t.home, [{ upgrade: { status: 401, protocol: "23" }, steps: [] }]);
const transport = new StdioClientTransport({ command: drav, args: ["mcp", "serve"], env: serverEnv(t, relay.url), stderr: "inherit" });
const client = new Client({ name: "own-task", version: "1.0.0" }, { capabilities: {} });
try {
  await client.connect(transport);
  const start = await client.callTool({ name: "start_task", arguments: { folder: t.work, task: "say hello" } });
  check(start.isError === false, "start_task accepted");
  const id = start.structuredContent.task_id;
  const got = await client.callTool({ name: "get_task", arguments: { task_id: id, wait_seconds: 50 } }, undefined,
    { timeout: 70000 });
  const s = got.structuredContent;
  check(s.status !== "running", "the task process reported its end");
  check(got.content[0].text.startsWith(`Task ${id} ended (${s.ending}): `), "the ended task's text");
  await client.close();
  const state = await relay.state();
  const requests = relay.requests();
  await relay.stop();
  check(typeof s.ending === "string" && s.ending !== "vanished", `the task's own end report (${s.ending}: ${s.message})`);
  const bodies = relay.bodies();
  check(bodies.some((b) => b.path === "/v1/api/runs/run-1/end" && b.body === `{"ending":"${taskEndingCode(s.ending)}"}`),
    "run closed as the task reported");
  check(requests.some((r) => r.path.startsWith("/v1/turn") &&
    r.headers.some(([k, v]) => k.toLowerCase() === "authorization" && v === "Bearer run-token-1")),
    "the task process opened its turn with the run's token");
  check(Object.keys(state.api_runs.ended).length === 1 && state.api_runs.ended["run-1"].length === 1, "closed once");
} catch (e) {
  console.error(e);
  process.exitCode = 1;
  await relay.stop().catch(() => {});
}
process.exit(process.exitCode ?? 0);
