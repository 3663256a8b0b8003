// Screenshots of the new-session menu and the export and hand-off windows, with marks at
// checked pixels.
#include <imgui.h>

#include "app/chrome/external_open.h"
#include "app/dialogs/dialog_frame.h"
#include "app/services/export_dialog.h"
#include "app/window/firewall.h"
#include "app/services/handoff_dialog.h"
#include "app/chrome/notification_centre_window.h"
#include "app/window/notifications.h"
#include "app/tabs/new_session_menu.h"
#include "ui_shot.h"

namespace {

using namespace drav::app;

// Draws a complete window with some text and closes it again, so the menus and dialogs that follow
// have something behind them. Callers must not call End for it.
void begin_full(const char* id) {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  ImGui::Begin(id, nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
  ImGui::TextUnformatted("The window behind");
  ImGui::End();
}

void new_session_menu(drav::shot::ShotContext& ctx) {
  // Built on the first frame and kept, so the menu works on one App throughout. The tab configs,
  // repositories and the config error are set by hand, with nothing read from disk here.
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
  // Set again on every frame, so the menu is open for the next one even if showing it cleared the
  // flag.
  app.window.new_session_menu_open = true;
  (void)show_new_session_menu(app, std::nullopt);
  // Counted from the anchor (700, 44) set above, giving (940, 47); the two must be changed
  // together.
  ctx.mark("menu_fill", 700 + 240, 44 + 3);
}

// The export window where the frame places it, with a mark inside its left margin.
void export_scene(drav::shot::ShotContext& ctx, ExportDialog& state) {
  begin_full("central");
  (void)modal_backdrop("##export_veil", 150);
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  // The position is the middle of the display and the pivot is the window's own middle, so the
  // window stays centred whatever size its contents give it.
  const DialogArea area{"##export_window", DialogLayer::Tooltip, {size.x / 2, size.y / 2}, {0.5f, 0.5f}};
  const DialogResponse r =
      show_styled_window(area, dialog_frame_style(DialogKind::ConversationExport), [&] { (void)export_dialog(state); });
  // Taken from the rectangle the window really got, since its size is not known beforehand: 6
  // pixels in from the left edge, at half height.
  ctx.mark("window_fill", r.rect.min.x + 6, r.rect.center().y);
  // Near the bottom-left corner, away from the centred window, so that it samples the veil.
  ctx.mark("backdrop", 10, size.y - 10);
}

// The state is static because export_scene takes it by reference on every frame; a fresh one each
// time would lose what the dialog keeps in it.
void export_options(drav::shot::ShotContext& ctx) {
  static ExportDialog state = open_export_dialog("/tmp/c-1.json", std::string("Refactor the parser"));
  export_scene(ctx, state);
}

void export_done(drav::shot::ShotContext& ctx) {
  // Opens the same dialog as export_options, then sets the finished state and its result by hand,
  // so no archive is written.
  static ExportDialog state = [] {
    ExportDialog d = open_export_dialog("/tmp/c-1.json", std::string("Refactor the parser"));
    d.state = ExportState::Done;
    ExportResult r;
    r.kind = ExportResultKind::Exported;
    r.path = "/home/ada/Downloads/drav-conversation-refactor-the-parser-2025-03-07.zip";
    // This is 1.5 x 1024 x 1024 bytes.
    r.archive_bytes = 1572864;
    d.result = r;
    return d;
  }();
  export_scene(ctx, state);
}

// The hand-off window where the frame places it, with a mark inside its left margin.
void handoff_scene(drav::shot::ShotContext& ctx, HandoffDialog& state) {
  begin_full("central");
  (void)modal_backdrop("##handoff_veil", 150);
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  const DialogArea area{"##handoff_window", DialogLayer::Tooltip, {size.x / 2, size.y / 2}, {0.5f, 0.5f}};
  // Made anew on each frame and dropped afterwards, so whatever the window asks for is not carried
  // out.
  HandoffAction action;
  const DialogResponse r =
      show_styled_window(area, dialog_frame_style(DialogKind::Handoff), [&] { handoff_window(state, action); });
  ctx.mark("window_fill", r.rect.min.x + 6, r.rect.center().y);
  ctx.mark("backdrop", 10, size.y - 10);
}

// The common start of the three hand-off scenes. The repository facts are filled in here, so no
// real checkout is needed; the running and failed scenes only replace the state.
HandoffDialog handoff_record() {
  HandoffDialog d;
  d.title = "Refactor the parser";
  d.conversation_id = "c-1";
  d.working_folder = "/home/ada/drav";
  RepositoryContext c;
  c.github_repo = "ada/drav";
  c.branch = "parser";
  c.changed_entries = 3;
  c.unpushed_commits = 2;
  d.repo_check = c;
  d.cloud_rate = 40;
  return d;
}

void handoff_form(drav::shot::ShotContext& ctx) {
  static HandoffDialog state = handoff_record();
  handoff_scene(ctx, state);
}

void handoff_running_scene(drav::shot::ShotContext& ctx) {
  static HandoffDialog state = [] {
    HandoffDialog d = handoff_record();
    auto [tx, rx] = drav::core::unbounded_channel<HandoffMessage>();
    // Holding the sender in a static keeps the channel open for the whole run. If it were
    // destroyed when this lambda returns, the receiver would see a disconnected channel instead of
    // a silent worker.
    static auto keep = std::move(tx);  // the worker never answers
    d.state = handoff_state::Running{std::move(rx), 2};
    return d;
  }();
  handoff_scene(ctx, state);
}

void handoff_failed(drav::shot::ShotContext& ctx) {
  static HandoffDialog state = [] {
    HandoffDialog d = handoff_record();
    // Names the same repository as the record's github_repo, so the error text agrees with the
    // rest of the window.
    d.state = handoff_state::Failed{handoff_error::GitHubAppMissing{"ada/drav"}};
    return d;
  }();
  handoff_scene(ctx, state);
}

// The centre open under the inbox with one entry of each kind, two of them unread.
void notifications(drav::shot::ShotContext& ctx) {
  static NotificationCenter centre = [] {
    NotificationCenter c;
    const auto now = NotifyClock::now();
    const std::pair<NotificationKind, const char*> rows[] = {
        {NotificationKind::TaskCompleted, "Refactor the parser"},
        {NotificationKind::NeedsApproval, "Release notes"},
        {NotificationKind::WindowNotice, "Drav"}};
    int i = 0;
    for (const auto& [kind, title] : rows) {
      Notification n;
      n.kind = kind;
      n.title = title;
      n.body = kind == NotificationKind::NeedsApproval ? "Wants to run (cannot be undone): rm -rf build"
               : kind == NotificationKind::TaskCompleted ? "Task completed."
                                                         : "Exported to /home/ada/Downloads/x.zip (1.5 MB).";
      // The rows are 270, 180 and 90 seconds old, so the last one pushed is the newest.
      n.raised_at = now - std::chrono::seconds(90 * (3 - i));
      // The first two rows get panes 0 and 1; the window notice belongs to no pane.
      if (kind != NotificationKind::WindowNotice) n.pane = std::uint64_t(i);
      // Only the first row is read, which leaves the other two unread.
      n.read = i == 0;
      n.toast = false;
      (void)push_notification(c, std::move(n));
      ++i;
    }
    c.popup_open = true;
    return c;
  }();
  begin_full("central");
  // Opened again on every frame, in case the panel closed itself during the last one.
  centre.popup_open = true;
  (void)show_notifications_panel(centre, NotifyClock::now(), {820, 50});
  // Lies 3 pixels right of and 30 below the point (820, 50) passed to the panel.
  ctx.mark("panel_fill", 823, 80);
}

// An application alert's toast in the top-right corner.
void toast_alert(drav::shot::ShotContext& ctx) {
  // The alert is raised once, when the first frame builds the centre, so the toast ages from there
  // while later frames pass the current time.
  static NotificationCenter centre = [] {
    NotificationCenter c;
    (void)push_app_notification(c, "Export finished", "Exported to /home/ada/Downloads/x.zip (1.5 MB).",
                                NotifyClock::now());
    return c;
  }();
  begin_full("central");
  (void)show_notification_toasts(centre, NotifyClock::now(), 1e9);
  // 320 wide plus its margins of 12, kept inside the screen: 344 left of the right edge.
  ctx.mark("toast_fill", ImGui::GetIO().DisplaySize.x - 344 + 4, 60 + 40);
}

// Sets the tripped flag and the notes path by hand, so the recovery window shows without a crash.
// There is no window behind it and there are no marks.
void recovery(drav::shot::ShotContext&) {
  static FrameFirewall f = [] {
    FrameFirewall fw;
    fw.tripped = true;
    fw.crash_notes_text = "/home/ada/.local/share/drav/crash";
    return fw;
  }();
  (void)frame_firewall_window(f);
}

}  // namespace

// Only ties names to scene functions; the arguments go to the shot core unchanged.
int main(int argc, char** argv) {
  drav::shot::register_scene("new_session_menu", new_session_menu);
  drav::shot::register_scene("export_options", export_options);
  drav::shot::register_scene("export_done", export_done);
  drav::shot::register_scene("recovery", recovery);
  drav::shot::register_scene("notifications", notifications);
  drav::shot::register_scene("toast_alert", toast_alert);
  drav::shot::register_scene("handoff_form", handoff_form);
  drav::shot::register_scene("handoff_running", handoff_running_scene);
  drav::shot::register_scene("handoff_failed", handoff_failed);
  return drav::shot::shot_main(argc, argv, "session-dialogs-shot");
}
