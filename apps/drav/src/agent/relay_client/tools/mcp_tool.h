#pragma once
// `call_mcp_tool`, `mcp_list_tools` and `mcp_resources`: the user's MCP sources reached from a turn.
#include <optional>
#include <string>
#include <string_view>

#include "agent/relay_client/tools/turn_executor.h"

namespace drav::relay {

std::string tool_mcp_call(ToolRunState& state, std::string_view tool_name, const ToolArgs& args,
                          const ToolCallSite& site, std::uint8_t& outcome);

// The client's note on a source that cannot be used (logged once), or none when it is found.
std::optional<std::string> mcp_source_state_text(std::string_view server, std::string_view tool);
std::string mcp_call_approval_detail(std::string_view server, std::string_view tool);
// The card title and the model's text when nobody can approve an MCP call.
std::string no_answerer_text(std::string_view server);
std::string mcp_call_refusal(std::string_view server, std::string_view tool);

// The kind of a connector result ("st.invoice"), when the text is such a result.
std::optional<std::string> connector_card_kind(std::string_view text);
inline constexpr std::size_t kConnectorKinds = 89;

}  // namespace drav::relay
