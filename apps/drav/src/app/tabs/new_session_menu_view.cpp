// Drawing of the new-session menu and the tab config launcher's modal frame.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "app/tabs/new_session_menu.h"
#include "app/chrome/panel_parts.h"
#include "drav/ui/fonts.h"
#include "drav/ui/painter.h"
#include "drav/ui/widgets.h"
#include "drav/core/unicode.h"
#include "repos/refresh.h"
#include "repos/repos.h"

namespace drav::app {

namespace fs = std::filesystem;

namespace {

// The rows, the right edge of the hints and the scrolling area are all laid out against this
// width.
constexpr float kMenuWidth = 284.0f;
constexpr float kRow = 26.0f;
constexpr const char* kDefaultChord = "Ctrl+Shift+T";

ui::Rgba warning_colour() { return ui::themed(ui::rgb(173, 33, 102), ui::rgb(244, 114, 182)); }

struct ItemResponse {
  bool primary = false;
  bool secondary = false;
  bool hovered = false;
};

// One 26-point row: icon, label and hint, white on the accent under the pointer.
ItemResponse new_tab_menu_item(const std::string& id, std::string_view icon, std::string_view label,
                               std::string_view hint) {
  // Read before the button is placed, since placing it moves the cursor on to the next row.
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // The right button is enabled as well so that a right press makes the row the active item.
  // Otherwise its release would look like a drag from elsewhere and count a second time, turning
  // the default on and straight off again.
  ImGui::InvisibleButton(id.c_str(), ImVec2(kMenuWidth, kRow),
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
  ItemResponse r;
  r.hovered = ImGui::IsItemHovered();
  // A release over the row counts only when the press began elsewhere (a drag from the button
  // that opened the menu); a click on the row is one activation, not two.
  const bool pressed_here = ImGui::IsItemDeactivated();
  // A click is reported on the press. When that press is released, the row has just been
  // deactivated and the second test stays false; a press begun elsewhere fails the first test and
  // passes the second.
  r.primary = ImGui::IsItemClicked(ImGuiMouseButton_Left) || (r.hovered && !pressed_here && ImGui::IsMouseReleased(0));
  r.secondary =
      ImGui::IsItemClicked(ImGuiMouseButton_Right) || (r.hovered && !pressed_here && ImGui::IsMouseReleased(1));
  auto p = ui::window_painter();
  const float cy = pos.y + kRow * 0.5f;
  // Painted before the texts, so that they lie on top of the accent.
  if (r.hovered) p.rect(ui::Rect{{pos.x, pos.y}, {pos.x + kMenuWidth, pos.y + kRow}}, 0.0f, ui::rgb(2, 38, 251), ui::Stroke{});
  const ui::Rgba white = ui::rgb(255, 255, 255);
  const ui::Rgba muted = r.hovered ? white : ui::muted_text_color();
  p.text({pos.x + 20, cy}, icon, ui::proportional_font(12), muted);
  paint_text_left(p, pos.x + 36, cy, label, ui::proportional_font(12.5f), r.hovered ? white : ui::strong_text_color());
  if (!hint.empty()) {
    // Measured in the font it is drawn with, so the text ends 14 short of the right edge: a hint
    // 60 wide starts at 284 - 14 - 60 = 210.
    const float w = ui::text_width(hint, ui::proportional_font(11.5f));
    paint_text_left(p, pos.x + kMenuWidth - 14 - w, cy, hint, ui::proportional_font(11.5f), muted);
  }
  return r;
}

void divider() { ui::paint_divider_line(); }

}  // namespace

// Characters are code points and the cut is a byte offset, so none is split. With max 6,
// "unexpected" has 10, the cut falls at offset 5 and the result is "unexp…". The caller passes a
// max of 1 or more.
std::string first_line_clipped(std::string_view text, std::size_t max) {
  const std::string_view line = core::trim(text.substr(0, text.find('\n')));
  std::size_t count = 0, cut = line.size();
  for (const auto c : core::code_points(line)) {
    // A line of exactly max characters also moves the cut, but the count test below then returns
    // it whole: "hello" with max 5 stays "hello".
    if (count == max - 1) cut = c.offset;
    ++count;
  }
  if (count <= max) return std::string(line);
  return std::string(line.substr(0, cut)) + "\u2026";
}

// Builds the lines from the inputs alone, without drawing. Each optional section brings its own
// divider, so an empty one leaves no stray line. The index in a pick is the position in its source
// list, not the line in the menu.
std::vector<NewTabMenuEntry> new_tab_menu_entries(const NewSessionMenuInputs& in) {
  using K = NewTabMenuEntry::Kind;
  std::vector<NewTabMenuEntry> out;
  // False when either path is missing. Both are normalised, so two spellings of one path count as
  // the same file.
  const auto is_default = [&](const TabConfig& c) {
    return c.path && in.default_config && c.path->lexically_normal() == in.default_config->lexically_normal();
  };
  // The chord's hint sits on the default config when one is loaded, else on "Terminal".
  bool default_loaded = false;
  if (in.tab_configs)
    for (const TabConfig& c : *in.tab_configs) default_loaded = default_loaded || is_default(c);
  out.push_back({K::Item, "\u2726", "Agent", "", {NewSessionChoice::NewSession, 0}});
  out.push_back({K::Item, "\u25A6", "Terminal", default_loaded ? "" : kDefaultChord, {NewSessionChoice::NewTerminalTab, 0}});
  if (in.tab_configs && !in.tab_configs->empty()) {
    out.push_back({K::Divider});
    for (std::size_t i = 0; i < in.tab_configs->size(); ++i) {
      const TabConfig& c = (*in.tab_configs)[i];
      const bool d = is_default(c);
      NewTabMenuEntry e{K::Item, d ? "\u2605" : "\u25B7", c.name, d ? kDefaultChord : "", {NewSessionChoice::TabConfig, i}};
      e.toggles_default = true;
      out.push_back(std::move(e));
    }
  }
  // The pointer may be null, the mirror may be absent and its list may be empty; each of these
  // leaves out the whole section, heading included.
  if (in.team && *in.team && !(*in.team)->empty()) {
    out.push_back({K::Divider});
    out.push_back({K::Heading, "", "TEAM \u00B7 " + in.team_name});
    for (std::size_t i = 0; i < (*in.team)->size(); ++i) {
      NewTabMenuEntry e{K::Item, "\u21C4", (**in.team)[i].name, "", {NewSessionChoice::TeamTabConfig, i}};
      e.shared = true;
      out.push_back(std::move(e));
    }
  }
  if (in.errors && !in.errors->empty()) {
    out.push_back({K::Divider});
    for (const auto& [file, message] : *in.errors)
      out.push_back({K::Problem, "\u26A0", file + " failed to parse", first_line_clipped(message, 40)});
  }
  // Either part opens the section, so the track line gets its divider even when no repository is
  // listed.
  if ((in.repos && !in.repos->empty()) || in.offer_track) {
    out.push_back({K::Divider});
    if (in.repos)
      for (std::size_t i = 0; i < in.repos->size(); ++i)
        out.push_back({K::Item, "\u2442", "Worktree: " + repos::repo_dir_name((*in.repos)[i]), "",
                       {NewSessionChoice::Worktree, i}});
    if (in.offer_track)
      out.push_back({K::Item, "+", "Track this repo for worktrees", "", {NewSessionChoice::TrackFolder, 0}});
  }
  out.push_back({K::Divider});
  out.push_back({K::Item, "+", "New Tab Config", "", {NewSessionChoice::NewTabConfigFile, 0}});
  out.push_back({K::Divider});
  out.push_back({K::Hint, "", std::string("right-click a config \u2192 set ") + kDefaultChord + " default"});
  return out;
}

// The entries are built anew for each call, and the answer is written only when a row is used. The
// caller's None therefore stands on a frame without a click.
void new_tab_menu(const NewSessionMenuInputs& in, NewSessionAnswer& answer) {
  using K = NewTabMenuEntry::Kind;
  const std::vector<NewTabMenuEntry> entries = new_tab_menu_entries(in);
  // The area scrolls only once the estimate of its height reaches the most it may take.
  const std::size_t shared = in.team && *in.team ? (*in.team)->size() : 0;
  // The fixed lines count as 5 rows, and a shared section adds one for its heading on top of its
  // configs: 2 shared configs give 8.
  const std::size_t base = shared > 0 ? shared + 6 : 5;
  // A problem line is taller than a row, so each counts as two. With no team, 3 configs, 1 error
  // and 2 repositories this is 5 + 3 + 2 + 2 = 12 rows, an estimate of 12 * 26 + 80 = 392.
  const std::size_t rows = base + (in.tab_configs ? in.tab_configs->size() : 0) +
                           2 * (in.errors ? in.errors->size() : 0) + (in.repos ? in.repos->size() : 0);
  const float estimate = float(rows) * kRow + 80;
  // The floor keeps the menu usable in a low window: a height of 300 would leave 180 and gets 200.
  // At a height of 900 the most is 780, so the estimate of 392 does not scroll; at 450 it is 330
  // and does.
  const float most = std::max(ImGui::GetMainViewport()->Size.y - 120, 200.0f);
  // Without spacing the rows touch, so the pointer meets no dead gap between two of them.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  const bool scrolls = estimate >= most;
  if (scrolls) ImGui::BeginChild("new_tab_menu_scroll", ImVec2(kMenuWidth, most), false);
  std::size_t n = 0;
  for (const NewTabMenuEntry& e : entries) {
    // Numbered by position and not named by label, so two configs with the same name still get
    // separate ids.
    const std::string id = "ntm" + std::to_string(n++);
    switch (e.kind) {
      case K::Item: {
        const ItemResponse r = new_tab_menu_item(id, e.icon, e.label, e.hint);
        if (e.shared && r.hovered) ImGui::SetTooltip("Shared by your team");
        // The left button wins when both report on the same frame. A right click counts only on
        // lines that can become the default.
        if (r.primary) answer = e.pick;
        else if (r.secondary && e.toggles_default) answer = {NewSessionChoice::DefaultTabConfig, e.pick.index};
        break;
      }
      case K::Divider: divider(); break;
      case K::Heading: paint_section_heading(e.label.c_str()); break;
      case K::Problem: {
        const ImVec2 pos = ImGui::GetCursorScreenPos();
        // Painting does not move the cursor, so the line's height is reserved here; the position
        // was read beforehand for the same reason.
        ImGui::Dummy(ImVec2(kMenuWidth, 34));
        auto p = ui::window_painter();
        paint_text_left(p, pos.x + 12, pos.y + 11, e.icon, ui::proportional_font(12), warning_colour());
        paint_text_left(p, pos.x + 34, pos.y + 11, e.label, ui::proportional_font(12.5f), ui::strong_text_color());
        paint_text_left(p, pos.x + 34, pos.y + 25, e.hint, ui::proportional_font(10.5f), ui::muted_text_color());
        break;
      }
      case K::Hint: {
        // A spacer above the hint; the position is read after it, so the text falls inside the
        // second reserved area.
        ImGui::Dummy(ImVec2(0, 14));
        const ImVec2 pos = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(kMenuWidth, 16));
        auto p = ui::window_painter();
        paint_text_left(p, pos.x + 14, pos.y + 8, e.label, ui::proportional_font(11), ui::muted_text_color());
        break;
      }
    }
  }
  // Closed by the same flag that opened it: EndChild must follow each BeginChild and must not be
  // called without one.
  if (scrolls) ImGui::EndChild();
  ImGui::PopStyleVar();
}

// Draws the menu for one frame and returns the pick without carrying it out, so the lists it reads
// do not change while they are being drawn. It returns None when the menu is closed, when the
// backdrop was clicked or when no row was used.
NewSessionAnswer show_new_session_menu(App& app, const TeamTabConfigs& team) {
  NewSessionAnswer answer;
  FrameWindowState& w = app.window;
  if (!w.new_session_menu_open) return answer;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ImGuiWindowFlags layer = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoFocusOnAppearing;
  if (popup_click_catcher("##new_session_backdrop")) {
    w.new_session_menu_open = false;
    return answer;
  }

  // Without an anchor the menu opens 8 to the right and 39 below the viewport's top left corner.
  const ui::Vec2 at = app.chrome.new_session_anchor.value_or(ui::Vec2{vp->Pos.x + 8, vp->Pos.y + 39});
  const bool light = ui::is_light_theme();
  // The shadow: 2 down, blur 10.
  ImGui::SetNextWindowPos(ImVec2(at.x, at.y));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 6));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::menu_fill_color().packed());
  ImGui::PushStyleColor(ImGuiCol_Border, ui::menu_border_color().packed());
  ImGui::Begin("##new_session_menu", nullptr, layer | ImGuiWindowFlags_AlwaysAutoResize);
  // Raised on each frame so that the menu stays above the backdrop that catches clicks outside it.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  {
    const ImVec2 wp = ImGui::GetWindowPos(), ws = ImGui::GetWindowSize();
    ImDrawList* bg = ImGui::GetBackgroundDrawList();
    const int alpha = light ? 26 : 110;
    // Five filled rectangles are laid over each other, from 5 beyond each side down to 1, each
    // with a fifth of the strength: 26 / 5 = 5 in the light theme and 110 / 5 = 22 otherwise. They
    // add up towards the middle, so the shadow fades outwards.
    for (int i = 10; i > 0; i -= 2)
      bg->AddRectFilled(ImVec2(wp.x - float(i) * 0.5f, wp.y + 2 - float(i) * 0.5f),
                        ImVec2(wp.x + ws.x + float(i) * 0.5f, wp.y + ws.y + 2 + float(i) * 0.5f),
                        IM_COL32(0, 0, 0, alpha / 5), 6.0f + float(i) * 0.5f);
  }
  // The inputs only point at the app's lists, which have to stay in place until new_tab_menu
  // returns.
  NewSessionMenuInputs in;
  in.team = &team;
  in.tab_configs = &app.tab_configs;
  in.errors = &w.tab_config_errors;
  in.repos = &app.repos;
  in.default_config = app.default_tab_config_file;
  in.offer_track = repos::offer_track_current_repo(app.repos_refresh, app.repos);
  new_tab_menu(in, answer);
  ImGui::End();
  // These counts must match the two colours and three style variables pushed above, or the styles
  // would leak into later windows.
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
  // Marking the default leaves the menu open, so the moved hint shows at once.
  if (answer.choice != NewSessionChoice::None && answer.choice != NewSessionChoice::DefaultTabConfig)
    w.new_session_menu_open = false;
  return answer;
}

// Draws two windows in order: a dimmed backdrop over the whole viewport, then the panel. Clicking
// the backdrop or pressing Escape gives an outcome that is not confirmed and has no values;
// otherwise the panel decides what is returned.
std::optional<LauncherOutcome> show_tab_config_launcher(TabConfigLauncher& launcher) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 120));
  ImGui::Begin("##launcher_backdrop", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoNav);
  // The button covers the whole viewport. The panel is a separate window raised above it, so a
  // click on the panel does not reach the button.
  const bool clicked = ImGui::InvisibleButton("##launcher_backdrop_click", vp->Size);
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
  // Leaves only after the backdrop is ended and its styles are popped, so ImGui's stacks stay
  // balanced; the panel is not drawn on that frame. The false turns off key repeat, so holding
  // Escape counts once.
  if (clicked || ImGui::IsKeyPressed(ImGuiKey_Escape, false)) return LauncherOutcome{false, {}};

  // Centres a width of 460 and starts 18 percent down, but at least 40. In a viewport of 1280 by
  // 800 that is 410 across and 144 down; at a height of 200 the 36 is raised to 40.
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + (vp->Size.x - 460.0f) / 2, vp->Pos.y + std::max(vp->Size.y * 0.18f, 40.0f)));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin("##tab_config_launcher_window", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_AlwaysAutoResize);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  // Kept in a local, because the window must be ended and its styles popped before the outcome is
  // returned.
  auto out = launcher_panel(launcher, vp->Size.y);
  ImGui::End();
  ImGui::PopStyleVar(2);
  return out;
}

}  // namespace drav::app
