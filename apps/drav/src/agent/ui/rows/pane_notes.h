#pragma once
// The notes of the agent pane that are not transcript items: the billing warning floated
// above the footer, and the hand-over of the agent's tools to a machine reached over SSH.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drav/ui/color.h"

namespace drav::agent {

struct AgentSession;

struct BillingNote {
  std::string_view id;  // "byok_divergence" or "low_credit"
  std::string text;
};
// Which warning the facts call for: the saved-keys flag (255 undetermined), the last turn's
// billing source (none before any turn) and the cached balance.
std::optional<BillingNote> billing_note(std::uint8_t keys_saved, std::optional<std::uint8_t> billing_source,
                                        std::optional<std::int64_t> credits);

// A note in its own foreground area with id (id text, session key), its top-left at
// (anchor x + 12, anchor y − 28).
void show_floating_note(const AgentSession& s, std::string_view id, ui::Rgba colour, std::string text, float anchor_x,
                        float anchor_y);

// After the footer: asks for the account refresh, starts the key check while the flag is
// undetermined, and shows the warning the facts call for.
void draw_billing_notes(AgentSession& s, float column_left, float footer_top);

// The pane's shell reached `host` over SSH: the tools follow it there.
void apply_ssh_handover(AgentSession& s, std::string host, std::vector<std::string> args);

}  // namespace drav::agent
