// node elicit_flow.mjs HARNESS ROOT: an SDK client that can be asked starts a task of the
// fake task process through the real server loop, accepts the first approval and declines the
// second, and reads the finished task; the fake relay's log shows the run opened and closed.
import path from "node:path";
import { check, sdk, serverEnv, startRelay, tempHome } from "./mcp_peer.mjs";

const [harness, root] = process.argv.slice(2);
const { Client, StdioClientTransport, types } = sdk(root);
const t = tempHome();
const relay = await startRelay(root, t.home);

const transport = new StdioClientTransport({
  command: harness,
  args: ["--task-program", "/usr/bin/python3", path.join(root, "tests/mcp/fake_task.py")],
  env: serverEnv(t, relay.url),
  stderr: "inherit",
});
const client = new Client({ name: "elicit-flow", version: "1.0.0" }, { capabilities: { elicitation: {} } });
const asked = [];
const answers = [{ action: "accept", content: { allow: true } }, { action: "decline" }];
client.setRequestHandler(types.ElicitRequestSchema, async (req) => {
  asked.push(req.params);
  return answers[asked.length - 1] ?? { action: "cancel" };
});

try {
  await client.connect(transport);
  check(client.getServerVersion()?.name === "drav", "server named drav");
  const began = Date.now();
  const start = await client.callTool({
    name: "start_task",
    arguments: { folder: t.work, task: "ask:edit:mcp.json;ask:command:make test;end:done" },
  });
  check(Date.now() - began < 3000, "start_task answers at once");
  check(start.isError === false, "start_task accepted");
  const id = start.structuredContent.task_id;
  check(/^[0-9a-f]{16}$/.test(id), "task id is 16 hex digits");

  const done = await client.callTool({ name: "get_task", arguments: { task_id: id, wait_seconds: 50 } }, undefined,
    { timeout: 70000 });
  const s = done.structuredContent;
  check(s.status === "done", "task done");
  check(s.tool_calls === 3 && s.files_changed === 1, "counters of the end report");
  check(s.approvals_asked_of_you === 2, "two approvals asked of the client");
  check(s.result === "verdicts: approved,denied", "accept reached the task and the next ask was declined");
  check(asked.length === 2, "two elicitation requests");
  check(asked[0].message.startsWith(`Drav's task in ${t.work} wants to change a file:\n\nmcp.json\n\n`), "ask message");
  check(asked[1].message.startsWith(`Drav's task in ${t.work} wants to run a command:\n\nmake test`), "second ask message");
  // The SDK's schema parse rebuilds objects, so compare with keys sorted.
  const canon = (v) => JSON.stringify(v, (k, x) => (x && typeof x === "object" && !Array.isArray(x)
    ? Object.fromEntries(Object.keys(x).sort().map((key) => [key, x[key]])) : x));
  check(canon(asked[0].requestedSchema) === canon({
    properties: { allow: { description: "Drav does this once; the next change is asked again.",
      title: "Allow this one action", type: "boolean" } },
    required: ["allow"], type: "object",
  }), "requested schema");
  await client.close();
  const state = await relay.state();
  await relay.stop();
  const bodies = relay.bodies();
  check(bodies.some((b) => b.path === "/v1/api/runs" && b.body === `{"idempotency_key":"${id}","surface":"mcp"}`),
    "run opened with the task id as idempotency key");
  check(bodies.some((b) => b.path === "/v1/api/runs/run-1/end" && b.body === '{"ending":"done"}'), "run closed done");
  check(JSON.stringify(state.api_runs.ended) === '{"run-1":["done"]}', "the relay recorded one end of the run");
} catch (e) {
  console.error(e);
  process.exitCode = 1;
  await relay.stop().catch(() => {});
}
process.exit(process.exitCode ?? 0);
