#pragma once
// The Drive tab of the tools panel.
#include <memory>
#include <optional>

#include "drav/ui/painter.h"

namespace drav::tools {

struct ToolsPanel;
struct PanelAction;
class DriveEditor;

// What the Drive tab keeps between frames.
struct DriveTabState {
  // The editor beside the panel; made on first use.
  std::shared_ptr<DriveEditor> editor;
};

// The panel's Drive editor, made on first use.
DriveEditor& drive_editor(ToolsPanel& panel);

// Draws the Drive tab into `body`; at most one request for the window.
std::optional<PanelAction> show_drive_tab(ToolsPanel& panel, ui::Rect body);

}  // namespace drav::tools
