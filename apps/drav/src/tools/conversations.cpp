#include "tools/conversations.h"

#include "tools/mod.h"

namespace drav::tools {

std::optional<PanelAction> show_conversations_tab(ToolsPanel&, ui::Rect) { return std::nullopt; }

}  // namespace drav::tools
