#pragma once
// The rows of the approval card: the title, the buttons and the policy note.
#include <cstdint>
#include <optional>
#include <string_view>

#include "agent/ui/cards/card_rules.h"

namespace drav::agent {

// `host`: where an MCP server at an address sends the request (`approval_title`).
void approval_request_title(relay::ApprovalUse kind, std::string_view host = {});
// The decision of a click in this frame, if any.
std::optional<relay::ApprovalReply> draw_approval_buttons(std::uint32_t card_id, relay::ApprovalUse kind, bool always_ticked);
// True when the settings link was clicked or activated.
bool approval_policy_note(std::uint32_t card_id, relay::ApprovalUse kind);

}  // namespace drav::agent
