#include "tools/drive.h"

#include "tools/mod.h"

namespace drav::tools {

std::optional<PanelAction> show_drive_tab(ToolsPanel&, ui::Rect) { return std::nullopt; }

}  // namespace drav::tools
