#pragma once
// The model, reasoning and autonomy menu: the content of the agent pane's model panel for one
// frame. The pane hands in the state; the content writes back what the user did.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "agent/ui/helpers/pane_utils.h"
#include "agent/state/pane_state.h"
#include "agent/state/model_catalogue.h"
#include "drav/ui/painter.h"

namespace drav::relay {
struct Item;
}

namespace drav::agent {

// The whole state of one frame: the persistent part the session keeps, plus what the pane
// builds for the frame and what the content reports.
struct ModelMenuFrame : ModelMenuState {
  float width = 507;
  float body_height = 190;
  std::vector<ModelMenuRow> rows;
  std::vector<TeamAgentProfile> profiles;
  bool scroll_to_highlight = false;
  std::optional<std::size_t> hovered;
  std::optional<ModelChoice> chosen;
  bool chosen_with_save = false;
  bool click_modifiers = false;
  std::optional<std::size_t> clicked_profile;
  bool manage_defaults = false;
};

inline constexpr float kListColumnWidth = 307.0f;
inline constexpr float kHeaderRowHeight = 26.0f;
inline constexpr float kKeyHintRowHeight = 28.0f;
inline constexpr float kSearchRowHeight = 42.0f;
inline constexpr float kMenuRowHeight = 21.0f;

// The details block's width for a panel `width` wide: W − 347, clamped to 160..340.
float details_block_width(float width);
// The own text of an automatic mode by its id; empty for an unknown id.
std::string_view auto_mode_text(std::string_view id);

// One team-shared item as an agent profile, or none when it is not one.
std::optional<TeamAgentProfile> read_team_agent_profile(const relay::Item& item);
// The profiles of the team's mirror in mirror order; empty without a mirror.
std::vector<TeamAgentProfile> team_agent_profiles();

// Moves toward `target` linearly over `seconds` of input time from wherever it stood when the
// target last changed; a first call starts at `target`. Asks for frames while it moves.
float animate_towards(std::uint32_t id, float target, float seconds);
// Puts the value of `id` at v at once.
void set_animated_value(std::uint32_t id, float v);

// ---- the content's pieces ----
void draw_menu_separator();
// The header row with the tabs; true when "⇄  Default models" was clicked.
bool draw_model_menu(std::uint8_t& tab);
void draw_model_menu_body(ModelMenuFrame& f);
std::optional<std::size_t> draw_team_profiles_section(std::span<const TeamAgentProfile> profiles);
// (clicked, hovered)
std::pair<bool, bool> draw_model_menu_row(const ModelMenuRow& row, bool highlighted, bool scroll_into_view);
// The row's and the bar's paint, with the wash strength and the bar's animated fraction.
void paint_model_menu_row(ui::Painter& p, ui::Rect row, const ModelMenuRow& r, float wash);
void paint_spec_bar(ui::Painter& p, ui::Rect row, std::string_view name, float fraction);
void draw_model_details(const std::optional<ModelChoice>& choice);
void menu_section_heading(std::string_view text);
void menu_body_text(std::string_view text);
void draw_details_separator();
void draw_spec_bar(std::string_view name, float value);
void draw_model_search_field(ModelMenuFrame& f);

// ---- containers ----
void model_panel_body(ModelMenuFrame& f);
void model_list_column(float max_height, ModelMenuFrame& f);
void model_list_rows(ModelMenuFrame& f);
void model_details_column(float column_height, float details_width, const ModelMenuFrame& f,
                          std::optional<std::size_t> shown);
void model_details_block(float details_width, const ModelMenuFrame& f, std::optional<std::size_t> shown);
void model_details_contents(float details_width, const ModelMenuFrame& f, std::optional<std::size_t> shown);

// The key-hint row under the menu is the window's; it installs its drawer here.
using KeyHintRowDrawer = void (*)();
void set_model_menu_key_hints(KeyHintRowDrawer drawer);
void draw_model_menu_key_hints();

}  // namespace drav::agent
