#include "tools/search.h"

#include "tools/mod.h"

namespace drav::tools {

std::optional<PanelAction> show_search_tab(ToolsPanel&, ui::Rect) { return std::nullopt; }

}  // namespace drav::tools
