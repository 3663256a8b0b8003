// Drawing of the new-session menu and the tab config launcher's modal frame.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "app/tabs/new_session_menu.h"
#include "app/chrome/panel_parts.h"
#include "app/tabs/repos.h"
#include "drav/ui/fonts.h"
#include "drav/ui/painter.h"
#include "drav/ui/widgets.h"

namespace drav::app {

namespace {

constexpr float kMenuWidth = 250.0f;

bool menu_row(const std::string& id, const std::string& label, bool enabled = true, float width = kMenuWidth) {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton(id.c_str(), ImVec2(width, 28.0f));
  const bool hovered = ImGui::IsItemHovered();
  auto p = ui::window_painter();
  if (enabled && hovered) {
    p.rect(ui::Rect{{pos.x + 4, pos.y}, {pos.x + width - 4, pos.y + 28.0f}}, 4.0f,
           ui::row_highlight_color(), ui::Stroke{});
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  paint_text_left(p, pos.x + 14.0f, pos.y + 14.0f, label, ui::proportional_font(13.0f),
                  enabled ? ui::strong_text_color() : ui::muted_text_color());
  return clicked && enabled;
}

void heading(const char* text) {
  ImGui::Dummy(ImVec2(0, 4));
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(kMenuWidth, 20.0f));
  auto p = ui::window_painter();
  paint_text_left(p, pos.x + 14.0f, pos.y + 10.0f, text, ui::proportional_font(11.0f), ui::muted_text_color());
}

void separator() {
  ImGui::Dummy(ImVec2(0, 3));
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(kMenuWidth, 1));
  ui::window_painter().rect(ui::Rect{{pos.x, pos.y}, {pos.x + kMenuWidth, pos.y + 1}}, 0.0f,
                            ui::divider_color(), ui::Stroke{});
  ImGui::Dummy(ImVec2(0, 3));
}

}  // namespace

void new_session_menu_items(const NewSessionMenuInputs& in, NewSessionAnswer& answer) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  if (menu_row("ns_new_session", "New session")) answer = {NewSessionChoice::NewSession, 0};
  if (menu_row("ns_new_terminal", "New terminal tab")) answer = {NewSessionChoice::NewTerminalTab, 0};
  if (in.tab_configs && !in.tab_configs->empty()) {
    separator();
    heading("Tab configs");
    for (std::size_t i = 0; i < in.tab_configs->size(); ++i) {
      const TabConfig& c = (*in.tab_configs)[i];
      const bool is_default = c.path && in.default_config && c.path->lexically_normal() == in.default_config->lexically_normal();
      const ImVec2 row = ImGui::GetCursorScreenPos();
      if (menu_row("ns_config" + std::to_string(i), c.name, true, kMenuWidth - 30)) answer = {NewSessionChoice::TabConfig, i};
      if (c.path) {
        ImGui::SetCursorScreenPos(ImVec2(row.x + kMenuWidth - 30, row.y));
        if (menu_row("ns_default" + std::to_string(i), is_default ? "\u2605" : "\u2606", true, 30))
          answer = {NewSessionChoice::DefaultTabConfig, i};
        if (ImGui::IsItemHovered())
          ImGui::SetTooltip(is_default ? "Stop opening new tabs with this config" : "Open new tabs with this config");
      }
    }
  }
  if (in.errors)
    for (const auto& [file, message] : *in.errors) {
      ui::FontScope small(ui::proportional_font(11.0f));
      ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kMenuWidth - 14);
      ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 14);
      ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(ui::muted_text_color().packed()), "%s: %s", file.c_str(),
                         message.c_str());
      ImGui::PopTextWrapPos();
    }
  if (menu_row("ns_new_config_file", "New tab config file\u2026")) answer = {NewSessionChoice::NewTabConfigFile, 0};
  if (in.team && *in.team && !(*in.team)->empty()) {
    separator();
    heading("Shared with your team");
    for (std::size_t i = 0; i < (*in.team)->size(); ++i)
      if (menu_row("ns_team" + std::to_string(i), (**in.team)[i].name)) answer = {NewSessionChoice::TeamTabConfig, i};
  }
  if ((in.repos && !in.repos->empty()) || in.workspace_untracked) {
    separator();
    heading("New worktree");
    if (in.repos)
      for (std::size_t i = 0; i < in.repos->size(); ++i)
        if (menu_row("ns_worktree" + std::to_string(i), repo_display_path((*in.repos)[i])))
          answer = {NewSessionChoice::Worktree, i};
    if (in.workspace_untracked && menu_row("ns_track", "Track this folder")) answer = {NewSessionChoice::TrackFolder, 0};
  }
  ImGui::Dummy(ImVec2(0, 2));
  ImGui::PopStyleVar();
}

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
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  {
    const ImVec2 wp = ImGui::GetWindowPos(), ws = ImGui::GetWindowSize();
    ImDrawList* bg = ImGui::GetBackgroundDrawList();
    const int alpha = light ? 26 : 110;
    for (int i = 10; i > 0; i -= 2)
      bg->AddRectFilled(ImVec2(wp.x - float(i) * 0.5f, wp.y + 2 - float(i) * 0.5f),
                        ImVec2(wp.x + ws.x + float(i) * 0.5f, wp.y + ws.y + 2 + float(i) * 0.5f),
                        IM_COL32(0, 0, 0, alpha / 5), 6.0f + float(i) * 0.5f);
  }
  NewSessionMenuInputs in;
  in.team = &team;
  in.tab_configs = &app.tab_configs;
  in.errors = &w.tab_config_errors;
  in.repos = &app.repos;
  in.default_config = app.default_tab_config_file;
  in.workspace_untracked = workspace_folder_untracked(app);
  new_session_menu_items(in, answer);
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
  if (answer.choice != NewSessionChoice::None) w.new_session_menu_open = false;
  return answer;
}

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
  const bool clicked = ImGui::InvisibleButton("##launcher_backdrop_click", vp->Size);
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
  if (clicked || ImGui::IsKeyPressed(ImGuiKey_Escape, false)) return LauncherOutcome{false, {}};

  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + (vp->Size.x - 460.0f) / 2, vp->Pos.y + std::max(vp->Size.y * 0.18f, 40.0f)));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin("##tab_config_launcher_window", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_AlwaysAutoResize);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  auto out = launcher_panel(launcher, vp->Size.y);
  ImGui::End();
  ImGui::PopStyleVar(2);
  return out;
}

}  // namespace drav::app
