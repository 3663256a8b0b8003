#pragma once
// JSON-RPC 2.0 as the MCP task server speaks it: line classification, answer envelopes, the
// initialize negotiation, the tool catalogue and the texts of approval questions.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "drav/core/json/value.h"

namespace drav::mcp_serve {

inline constexpr std::string_view kPreferredProtocol = "2025-06-18";
inline constexpr std::string_view kDefaultClientName = "the MCP client";
inline constexpr std::size_t kClientNameChars = 60;

struct RpcMessage {
  enum class Kind : std::uint8_t { Request, Notification, Response, Invalid };
  Kind kind = Kind::Invalid;
  json::Value id;                    // null for a notification, or an invalid line without one
  std::string method;
  json::Value params;                // an empty object when absent
  std::optional<json::Value> result;  // responses
  std::optional<json::Value> error;
  std::string message;  // invalid lines
};

RpcMessage classify_rpc_line(std::string_view line);

std::string rpc_result_response(const json::Value& id, const json::Value& result);
std::string rpc_error_response(const json::Value& id, std::int64_t code, std::string_view message);

struct ClientInfo {
  std::string name;
  std::string protocol_version;
  bool can_elicit = false;
};

// What one initialize's params make of the client.
ClientInfo negotiate_client(const json::Value& params);
json::Value initialize_result(const ClientInfo& info, std::string_view version);

extern const std::string_view kServerInstructions;
// The tools/list result; the same value every time.
const json::Value& mcp_tool_catalogue();

std::string usage_text(std::string_view version);

std::string ask_action_text(std::string_view kind);
std::string approval_message(std::string_view folder, std::string_view kind, std::string_view detail);
json::Value elicitation_params(std::string_view message);

}  // namespace drav::mcp_serve
