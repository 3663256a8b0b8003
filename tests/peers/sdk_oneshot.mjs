// The comparator of the stdio MCP benchmark: the SDK's own client, a fresh stdio transport per
// call, N one-shot "tools/call echo" on a server. Prints "sdk mean MS" over the N calls.
//   node sdk_oneshot.mjs N COMMAND [ARGS...]
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const n = Number(process.argv[2]);
const [command, ...args] = process.argv.slice(3);
let total = 0;
for (let i = 0; i < n; i++) {
  const start = performance.now();
  const client = new Client({ name: 'sdk-oneshot', version: '1' });
  await client.connect(new StdioClientTransport({ command, args, stderr: 'ignore' }));
  const r = await client.callTool({ name: 'echo', arguments: { message: 'hi' } });
  if (r.content[0].text !== 'Echo: hi') throw new Error('unexpected answer');
  await client.close();
  total += performance.now() - start;
}
process.stdout.write(`sdk mean ${(total / n).toFixed(2)}\n`);
