#pragma once
// The Conversations tab: the account's saved conversations, filtered by title.
#include <optional>

#include "drav/ui/painter.h"

namespace drav::tools {

struct ToolsPanel;
struct PanelAction;

std::optional<PanelAction> show_conversations_tab(ToolsPanel& panel, ui::Rect body);

}  // namespace drav::tools
