#include "tools/drive.h"

#include "tools/drive_editor.h"
#include "tools/mod.h"

namespace drav::tools {

DriveEditor& drive_editor(ToolsPanel& panel) {
  if (!panel.drive.editor) panel.drive.editor = std::make_shared<DriveEditor>();
  return *panel.drive.editor;
}

std::optional<PanelAction> show_drive_tab(ToolsPanel&, ui::Rect) { return std::nullopt; }

}  // namespace drav::tools
