#pragma once
// The Conversations tab: the account's saved conversations, filtered by title.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/ui/helpers/text_format.h"
#include "drav/ui/painter.h"
#include "pane/prompt/conversation_picker.h"

namespace drav::tools {

struct ToolsPanel;
struct PanelAction;

inline constexpr std::size_t kConversationRowsConsidered = 50;

struct ConversationRow {
  std::filesystem::path id;
  std::string title;
  std::string age;
};
// The first 50 entries, then those whose lower-cased title holds the lower-cased search.
std::vector<ConversationRow> conversation_rows(const std::vector<pane::ConversationListEntry>& entries,
                                               std::string_view search, std::chrono::system_clock::time_point now);

// What the empty list says, and whether the link that moves signed-out conversations shows.
struct ConversationsEmpty {
  std::string message;
  bool adopt_link = false;
};
ConversationsEmpty conversations_empty_state(std::string_view search, const agent::OutsideConversationCounts& counts,
                                             bool signed_in);

std::optional<PanelAction> show_conversations_tab(ToolsPanel& panel, ui::Rect body);

}  // namespace drav::tools
