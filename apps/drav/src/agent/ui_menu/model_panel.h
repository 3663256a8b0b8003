#pragma once
// The agent pane's model panel: each frame while the session holds the menu's state it builds
// the rows, takes the keys, places the panel above the composer and applies what was picked.
#include <cstddef>
#include <cstdint>

#include "agent/ui_menu/model_menu.h"

namespace drav::agent {

struct AgentSession;
struct MenuNavKeys;

struct ModelPanelGeometry {
  float body_height = 190;
  float width = 507;
  float top = 8;
  float left = 0;
};
// `chips_top`: the top of the composer chips row; `left`, `right`: the column's edges;
// `screen_right`: the window's right edge, which the panel keeps 8 points inside of.
ModelPanelGeometry model_panel_geometry(std::size_t rows, std::size_t profiles, float chips_top, float left,
                                        float right, float screen_right);

// The highlight as the panel opens: on the present choice (0 without one), then capped.
void place_highlight(ModelMenuFrame& f);
// The panel's keys in their order; true when Escape closes it.
bool apply_menu_keys(ModelMenuFrame& f, const MenuNavKeys& keys);

void apply_team_profile(AgentSession& s, const TeamAgentProfile& profile);
// A catalogue choice with `save` also becomes the tab's default model in the settings.
void apply_model_choice(AgentSession& s, const ModelChoice& choice, bool save, std::uint8_t tab);
// The frame's results in their order; true when the panel closes.
bool apply_model_panel_results(AgentSession& s, ModelMenuFrame& f, bool close);

// The whole step; nothing while the session holds no menu state.
void draw_model_panel(AgentSession& s, float chips_top, float left, float right);

// Opens the panel afresh; its search field asks for the keyboard, so the keys typed after the
// opening input go there.
void open_model_menu(AgentSession& s);

}  // namespace drav::agent
