#pragma once
// The task process of the MCP task server (`drav mcp task`).
#include <string>
#include <vector>

namespace drav::agent {

// The arguments after "mcp" (the first is "task"); the exit code.
int run_mcp_task(const std::vector<std::string>& args);

}  // namespace drav::agent
