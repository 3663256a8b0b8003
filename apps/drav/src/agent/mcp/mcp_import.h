#pragma once
// Bringing MCP servers in from a pasted block or a file: the name rule and the checks every
// definition from outside must pass, the environment references resolved from the login
// shell, and the servers written off until the user turns them on.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/mcp/server_list.h"
#include "drav/core/result.h"
#include "library/records.h"

namespace drav::agent::mcp {

struct McpImportReport {
  std::vector<std::string> added;
  std::vector<std::string> skipped;
  std::vector<std::string> warnings;
};

// `source` is what the import records name as where the servers came from.
Result<McpImportReport> import_mcp_servers(std::string_view text, bool project,
                                           const std::optional<std::filesystem::path>& folder,
                                           std::string_view source);
using library::check_mcp_server_entry;
using library::env_reference_name;
using library::validate_mcp_server_name;
// Now in UTC, as "%Y-%m-%dT%H:%M:%SZ".
std::string import_timestamp();

}  // namespace drav::agent::mcp
