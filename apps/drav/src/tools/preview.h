#pragma once
// The Preview tab of the tools panel.
#include <optional>

#include "drav/ui/painter.h"

namespace drav::tools {

struct ToolsPanel;
struct PanelAction;

// What the Preview tab keeps between frames.
struct PreviewTabState {};

// Draws the Preview tab into `body`; at most one request for the window.
std::optional<PanelAction> show_preview_tab(ToolsPanel& panel, ui::Rect body);

}  // namespace drav::tools
