#pragma once
// The Drive tab of the tools panel.
#include <optional>

#include "drav/ui/painter.h"

namespace drav::tools {

struct ToolsPanel;
struct PanelAction;

// What the Drive tab keeps between frames.
struct DriveTabState {};

// Draws the Drive tab into `body`; at most one request for the window.
std::optional<PanelAction> show_drive_tab(ToolsPanel& panel, ui::Rect body);

}  // namespace drav::tools
