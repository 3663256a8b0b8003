// Screenshots of the new-session menu and the export and hand-off windows, with marks at
// checked pixels.
#include <imgui.h>

#include "app/services/export_dialog.h"
#include "app/services/handoff_dialog.h"
#include "app/tabs/new_session_menu.h"
#include "ui_shot.h"

namespace {

using namespace drav::app;

void begin_full(const char* id) {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  ImGui::Begin(id, nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
  ImGui::TextUnformatted("The window behind");
  ImGui::End();
}

void new_session_menu(drav::shot::ShotContext& ctx) {
  static App app = [] {
    App a = App::make();
    TabConfig review;
    review.name = "Review a pull request";
    review.path = "/tmp/review.toml";
    TabConfig server;
    server.name = "Agent with a local server";
    a.tab_configs = {review, server};
    a.default_tab_config_file = "/tmp/review.toml";
    a.repos = {"/srv/drav", "/srv/site"};
    a.window.tab_config_errors = {{"broken.toml", "line 3: expected a value"}};
    a.chrome.new_session_anchor = drav::ui::Vec2{700, 44};
    return a;
  }();
  begin_full("central");
  app.window.new_session_menu_open = true;
  (void)show_new_session_menu(app, std::nullopt);
  ctx.mark("menu_fill", 700 + 240, 44 + 3);
}

void export_window(drav::shot::ShotContext& ctx) {
  static ExportDialogState state = [] {
    ExportDialogState s = prepare_export_dialog("/tmp/c-1.json", std::string("Refactor the parser"));
    s.destination = "/home/ada/Downloads";
    return s;
  }();
  begin_full("central");
  state.ignore_backdrop_click = true;
  (void)show_export_window(state);
  const float w = 440, x = (ImGui::GetIO().DisplaySize.x - w) / 2;
  ctx.mark("window_fill", x + w - 6, ImGui::GetIO().DisplaySize.y * 0.18f + 6);
  ctx.mark("backdrop", 10, ImGui::GetIO().DisplaySize.y - 10);
}

void handoff_window(drav::shot::ShotContext& ctx) {
  static HandoffDialogState state = [] {
    HandoffDialogState s;
    s.handoff.source.title = "Refactor the parser";
    RepositoryContext c;
    c.github_repo = "ada/drav";
    c.branch = "parser";
    c.unpushed_commits = 2;
    s.handoff.context = c;
    s.handoff.credits_per_hour = 40;
    return s;
  }();
  begin_full("central");
  state.ignore_backdrop_click = true;
  (void)show_handoff_window(state);
  const float w = 440, x = (ImGui::GetIO().DisplaySize.x - w) / 2;
  ctx.mark("window_fill", x + w - 6, ImGui::GetIO().DisplaySize.y * 0.18f + 6);
}

}  // namespace

int main(int argc, char** argv) {
  drav::shot::register_scene("new_session_menu", new_session_menu);
  drav::shot::register_scene("export_window", export_window);
  drav::shot::register_scene("handoff_window", handoff_window);
  return drav::shot::shot_main(argc, argv, "session-dialogs-shot");
}
