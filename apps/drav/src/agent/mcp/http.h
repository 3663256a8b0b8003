#pragma once
// One-shot MCP session over Streamable HTTP: initialize, the initialized notification and one
// request, each a POST, within one 45-second budget.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "agent/mcp/messages.h"
#include "agent/mcp/server_list.h"
#include "drav/core/result.h"

namespace drav::agent::mcp {

// The server answered 401 or 403.
struct Unauthorized {};
using McpHttpFailure = std::variant<Unauthorized, Error>;

struct McpPostAnswer {
  std::optional<std::string> session_id;
  std::optional<json::FreeValue> answer;
};

// Nothing when the address may be used, else the failure text.
std::optional<std::string> checked_mcp_url(std::string_view url);

struct McpHttpOptions {
  std::chrono::milliseconds budget{45'000};
  std::size_t max_body = 2u << 20;
};

std::expected<McpPostAnswer, McpHttpFailure> mcp_http_post(const std::string& url,
                                                           const std::optional<std::string>& credential,
                                                           const TextPairs& extra_headers,
                                                           const std::optional<std::string>& session_id,
                                                           const std::string& message, int expected_id,
                                                           std::chrono::steady_clock::time_point start,
                                                           const McpHttpOptions& options = {});

std::expected<json::FreeValue, McpHttpFailure> mcp_http_initialize(const std::string& url,
                                                                   const std::optional<std::string>& credential,
                                                                   const TextPairs& extra_headers,
                                                                   std::string_view method, const json::Value& params,
                                                                   const McpHttpOptions& options = {});

// The answer inside an event-stream body, when one matches the id.
std::optional<json::FreeValue> event_stream_answer(std::string_view body, int expected_id);

// The failure text of a gateway address that is not the relay's own.
inline constexpr std::string_view kGatewayMisuse = "<mcp: a custom server may not use Drav's own gateway path>";

}  // namespace drav::agent::mcp
