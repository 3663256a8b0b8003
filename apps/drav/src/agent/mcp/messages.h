#pragma once
// The three JSON-RPC messages of a one-shot MCP session and the outcome of its answer.
#include <string>
#include <string_view>

#include "drav/core/json/free_value.h"
#include "drav/core/result.h"

namespace drav::agent::mcp {

inline constexpr std::string_view kStdioProtocol = "2024-11-05";
inline constexpr std::string_view kHttpProtocol = "2025-06-18";

// The value, or a failure text beginning "<mcp" (or "<no MCP" for unknown sources).
using McpResult = Result<json::FreeValue>;

std::string initialize_request(std::string_view protocol);
std::string initialized_notification();
std::string call_request(std::string_view method, const json::Value& params);

// The answer's "result" (null when missing), or "<mcp: {message}>" for an "error"; the
// message cut to `cut_chars` characters when given.
McpResult answer_outcome(const json::Value& answer, std::size_t cut_chars = 0);

}  // namespace drav::agent::mcp
