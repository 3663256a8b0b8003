#include "tools/tree.h"

#include "tools/mod.h"

namespace drav::tools {

bool poll_listing_jobs(ExplorerState& explorer) { return !explorer.listing_jobs.empty(); }

std::optional<PanelAction> show_explorer_tab(ToolsPanel&, ui::Rect) { return std::nullopt; }

}  // namespace drav::tools
