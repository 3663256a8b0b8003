// The comparator of the MCP server benchmark: the SDK's McpServer on its stdio transport.
import path from "node:path";
import { createRequire } from "node:module";

const root = process.argv[2];
const require = createRequire(path.join(root, "tests/peers/package.json"));
const { McpServer } = require("@modelcontextprotocol/sdk/server/mcp.js");
const { StdioServerTransport } = require("@modelcontextprotocol/sdk/server/stdio.js");
const server = new McpServer({ name: "bench", version: "1.0.0" });
await server.connect(new StdioServerTransport());
