#include "tools/preview.h"

#include "tools/mod.h"

namespace drav::tools {

std::optional<PanelAction> show_preview_tab(ToolsPanel&, ui::Rect) { return std::nullopt; }

}  // namespace drav::tools
