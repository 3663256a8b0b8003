/*
 * Runs the model panel for one frame: takes the menu state out of the session, builds the rows
 * from the query, applies the keys, places and draws the panel, then applies what was picked. The
 * state travels inside a ModelMenuFrame, which the drawn body also writes its results to. Only the
 * persistent part goes back to the session, and only if the panel stays open. An empty model_menu
 * in the session therefore means a closed panel.
 */
#include "agent/ui_menu/model_panel.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cctype>
#include <fmt/format.h>

#include "agent/agent_session.h"
#include "agent/ui/helpers/pane_keys.h"
#include "agent/ui/helpers/pane_utils.h"
#include "agent/ui/helpers/floating_areas.h"
#include "drav/core/unicode.h"
#include "drav/ui/focus_handover.h"
#include "settings/settings_store.h"

namespace drav::agent {

namespace {

// The cast to unsigned char matters: std::tolower is undefined for the negative values that bytes
// of non-ASCII text can have as plain char.
std::string lower_trimmed(std::string_view s) {
  std::string out(core::trim(s));
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::uint32_t panel_salted(const char* name, std::uint64_t key) {
  return ImHashData(&key, sizeof key, ImHashStr(name));
}

// A notice of the panel; it does not move the transcript.
void panel_notice(AgentSession& s, std::string text) {
  const bool scroll = s.scroll_to_latest;
  s.notice(std::move(text));
  s.scroll_to_latest = scroll;
}

}  // namespace

// The body grows with its rows between 190 and 243 points. Ten rows and two profiles want 210 + 42
// + 21 (the profiles' extra row) + 12 = 285; with chips_top at 600 the room is capped at 243, so
// top is 600 - (243 + 99) = 258. With chips_top at 250 the body keeps 190 and top stops at 8.
ModelPanelGeometry model_panel_geometry(std::size_t rows, std::size_t profiles, float chips_top, float left,
                                        float right, float screen_right) {
  constexpr float kFixed = kHeaderRowHeight + kKeyHintRowHeight + kSearchRowHeight + 3.0f;
  ModelPanelGeometry g;
  const float wanted = std::max(float(rows) * kMenuRowHeight +
                                    (profiles > 0 ? float(profiles) * kMenuRowHeight + kMenuRowHeight : 0.0f) + 12.0f,
                                190.0f);
  const float room = std::clamp(chips_top - kFixed - 8.0f, 190.0f, 243.0f);
  g.body_height = std::min(wanted, room);
  g.width = std::max(right - left, 507.0f);
  g.top = std::max(chips_top - (g.body_height + kFixed), 8.0f);
  // A column narrower than the panel in a small window: the panel moves left, not off screen.
  g.left = std::max(std::min(left, screen_right - 8.0f - g.width), 0.0f);
  return g;
}

void place_highlight(ModelMenuFrame& f) {
  // Until the search field has the focus the highlight follows the current row; after that the
  // user's own position is kept and only capped, since a longer query can leave fewer rows.
  if (!f.search_focused) {
    auto it = std::find_if(f.rows.begin(), f.rows.end(), [](const ModelMenuRow& r) { return r.current; });
    f.highlighted = it == f.rows.end() ? 0 : std::size_t(it - f.rows.begin());
  }
  if (!f.rows.empty()) f.highlighted = std::min(f.highlighted, f.rows.size() - 1);
}

bool apply_menu_keys(ModelMenuFrame& f, const MenuNavKeys& k) {
  if (k.down && !f.rows.empty()) {
    f.highlighted = std::min(f.highlighted + 1, f.rows.size() - 1);
    f.scroll_to_highlight = true;
  }
  if (k.up) {
    f.highlighted = f.highlighted > 0 ? f.highlighted - 1 : 0;
    f.scroll_to_highlight = true;
  }
  if (k.shift_tab) {
    f.tab = f.tab == 0 ? 1 : 0;
    f.refocus_search = 2;
  }
  // With no rows the highlight may hold any old value, so this bound is what keeps Enter from
  // reading past the list.
  if (k.enter && f.highlighted < f.rows.size()) {
    f.chosen = f.rows[f.highlighted].choice;
    f.chosen_with_save = k.ctrl_shift;
  }
  f.click_modifiers = k.ctrl_shift;
  return k.escape;
}

void apply_team_profile(AgentSession& s, const TeamAgentProfile& profile) {
  const ModelMenuEntry* found =
      find_choice_by_model_id(std::span<const ModelMenuEntry>(model_menu_entries(true)), profile.model);
  std::string text;
  if (found) {
    s.set_model(found->choice);
    text = fmt::format("Using your team's profile \xE2\x80\x9C{}\xE2\x80\x9D for this conversation ({}).", profile.name,
                       found->label);
  } else {
    s.set_model(ModelChoice::automatic(0));
    text = fmt::format(
        "Using your team's profile \xE2\x80\x9C{}\xE2\x80\x9D \xE2\x80\x94 its model isn't offered any more, so this "
        "conversation uses auto.",
        profile.name);
  }
  // A profile can only take automatic approval away: a flag that is off stays off even when the
  // profile would allow it.
  s.auto_approve_edits = s.auto_approve_edits && profile.edits_agent_decides;
  s.auto_approve_commands = s.auto_approve_commands && profile.commands_agent_decides;
  panel_notice(s, std::move(text));
}

void apply_model_choice(AgentSession& s, const ModelChoice& choice, bool save, std::uint8_t tab) {
  s.set_model(choice);
  // The conversation has its model by now; the rest is only for saving a default. The index is
  // checked before catalogue_row() is called.
  if (choice.tag != ModelChoice::Catalogue || !save || choice.index >= kModelSpecCount) return;
  const std::string id(choice.catalogue_row().id);
  // Changes the latest record under the commit lock, so a settings change made meanwhile stays.
  settings::update_settings([&](settings::DravSettings& copy) {
    if (tab == 0) copy.default_model_base = id;
    else copy.default_model_full_terminal = id;
  });
}

bool apply_model_panel_results(AgentSession& s, ModelMenuFrame& f, bool close) {
  if (f.manage_defaults) {
    s.default_models_requested = true;
    close = true;
  }
  if (f.clicked_profile && *f.clicked_profile < f.profiles.size()) {
    apply_team_profile(s, f.profiles[*f.clicked_profile]);
    close = true;
  }
  // Comes after the profile, so if both were reported in one frame the chosen model is the one
  // that stays.
  if (f.chosen) {
    apply_model_choice(s, *f.chosen, f.chosen_with_save, f.tab);
    close = true;
  }
  // The cast moves just the persistent base back; rows, hover and picks end with the frame, so a
  // pick is not applied twice.
  if (close) s.model_menu.reset();
  else s.model_menu = static_cast<ModelMenuState&&>(std::move(f));
  return close;
}

void draw_model_panel(AgentSession& s, float chips_top, float left, float right) {
  if (!s.model_menu) return;
  ModelMenuFrame f;
  static_cast<ModelMenuState&>(f) = std::move(*s.model_menu);
  // From here the session holds no menu state until apply_model_panel_results puts it back. A
  // return added in between would close the panel and lose the query.
  s.model_menu.reset();
  const std::optional<std::string_view> level =
      s.reasoning_variant ? std::optional<std::string_view>(*s.reasoning_variant) : std::nullopt;
  f.rows = build_model_menu_rows(f.query, s.model, s.model_mode, level);
  place_highlight(f);
  ui::AreaSettings backdrop;
  backdrop.name = "agent_menu_bd";
  backdrop.salt = s.session_key;
  const bool backdrop_clicked = show_click_backdrop(backdrop).clicked;
  f.profiles = team_agent_profiles();
  // Filtered before the geometry is worked out, so the height counts only the profiles that are
  // shown.
  filter_agent_profiles(f.profiles, lower_trimmed(f.query));
  bool close = apply_menu_keys(f, read_menu_nav_keys());
  const ModelPanelGeometry g = model_panel_geometry(f.rows.size(), f.profiles.size(), chips_top, left, right,
                                                    ImGui::GetMainViewport()->Pos.x + ImGui::GetMainViewport()->Size.x);
  f.body_height = g.body_height;
  f.width = g.width;
  const std::uint32_t fade_id = panel_salted("agent_model_panel_fade", s.session_key);
  // An id seen for the first time starts at its target, which would show the panel at full
  // strength at once; holding 0 until the search field has the focus makes each opening fade in.
  if (!f.search_focused) set_animated_value(fade_id, 0.0f);
  const float fade = animate_towards(fade_id, 1.0f, 0.14f);
  ui::AreaSettings area;
  area.name = "agent_model_panel";
  area.salt = s.session_key;
  area.order = ui::AreaOrder::Tooltip;
  area.position = {g.left, g.top};
  show_model_panel_area(area, fade, [&] { model_panel_body(f); });
  // Escape or a backdrop click does not skip the results: a pick made in the same frame still
  // applies before the panel closes.
  apply_model_panel_results(s, f, close || backdrop_clicked);
}

void open_model_menu(AgentSession& s) {
  s.model_menu = ModelMenuState{};
  ui::hand_keys_to_coming_field();
}

}  // namespace drav::agent
