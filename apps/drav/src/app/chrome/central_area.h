#pragma once
// The regions of the central panel around the pane tree: the vertical tab sidebar, the tools
// panel, the Drive editor and the docked review panel, with their draggable borders.
#include <cstdint>
#include <optional>
#include <utility>

#include "app/app.h"
#include "app/chrome/central_layout.h"

namespace drav::app {

// The layout inputs as the App holds them.
CentralLayoutInputs central_inputs(const App& app);

struct CentralRegionAnswers {
  std::optional<std::pair<std::uint64_t, std::uint64_t>> activate;  // tab, pane
  std::optional<std::uint64_t> close;
  // Carried out once the panels are drawn.
  std::optional<tools::PanelAction> panel_action;
};

// The runs dashboard over the whole panel while it is open, its answer carried out; answers
// whether it took the panel (nothing else of the area is drawn then).
bool draw_runs_takeover(App& app, ui::Rect panel);

// The workers strip along the top of the pane area while the focused pane belongs to an
// orchestration; answers the pane area left under it.
ui::Rect draw_workers_strip(App& app, ui::Rect panes);

// Lays the panel out, closes a tools panel without room (with its notice), draws the regions
// around the panes and answers the rectangle left for the pane tree, if any.
std::optional<ui::Rect> draw_central_regions(App& app, ui::Rect panel, CentralRegionAnswers& out);

}  // namespace drav::app
