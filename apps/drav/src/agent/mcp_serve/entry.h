#pragma once
// `drav mcp serve` and `drav mcp task`.
#include <string>
#include <vector>

namespace drav::mcp_serve {

using TaskEntry = int (*)(const std::vector<std::string>& args);

// The arguments after "mcp"; the process's exit code. "task" goes to `task_entry`.
int run_mcp_server(const std::vector<std::string>& args, TaskEntry task_entry);

}  // namespace drav::mcp_serve
