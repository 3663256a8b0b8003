#pragma once
// One-shot MCP session with a local server over its standard input and output: the program
// is started for the one request and ended (with everything it started) afterwards.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/mcp/messages.h"
#include "agent/mcp/server_list.h"

namespace drav::agent::mcp {

struct StdioWaits {
  std::chrono::milliseconds answer{45'000};  // the text always says 45
  std::chrono::milliseconds exit_poll{1'500};
  std::chrono::milliseconds drain{500};
};

McpResult spawn_stdio_server(std::string_view server, const std::string& command, const std::vector<std::string>& args,
                             const TextPairs& env, const std::optional<std::string>& secret_scope,
                             std::string_view method, const json::Value& params, const StdioWaits& waits = {});

// Standard error's last 2,048 bytes, as the failure texts show them.
struct StderrTail;
std::vector<std::string> stderr_tail_lines(std::string_view bytes, bool truncated);
std::string stderr_tail_note(const std::vector<std::string>& lines);

// Tests: the login PATH the session uses instead of the captured one (nullopt: unknown).
void set_stdio_login_path_for_tests(std::optional<std::optional<std::string>> path);

}  // namespace drav::agent::mcp
