#include "app/window/frame_loop.h"

#include "drav/ui/window_host.h"

#include "app/window/frame_steps.h"
#include "app/chrome/window_openers.h"
#include "app/account/local_wipe.h"

#include <imgui.h>

#include <fmt/format.h>

#include "app/chrome/central_actions.h"
#include "app/chrome/central_area.h"
#include "app/settings_view/settings_actions.h"
#include "app/chrome/cloud_jobs.h"
#include "app/window/chord_actions.h"
#include "app/chrome/chrome_frame.h"
#include "app/chrome/window_commands.h"
#include "app/window/frame_helpers.h"
#include "app/window/pane_intents.h"
#include "app/tabs/pane_tree_view.h"
#include "app/window/pane_walks.h"
#include "app/tabs/tab_ops.h"
#include "app/window/toasts.h"
#include "drav/core/log_sink.h"
#include "drav/core/utf8.h"
#include "drav/ui/color.h"
#include "drav/ui/repaint.h"
#include "agent/around_turn.h"
#include "pane/runloop.h"
#include "settings/settings_store.h"
#include "app/tabs/worktree_tab.h"
#include "tools/preview_input.h"

namespace drav::app {
namespace {

thread_local bool t_window_thread = false;
thread_local bool t_frame_marker = false;

// The pane logic's view of the toolkit: character width and repaint requests.
class FramePaneUi final : public pane::PaneUi {
 public:
  explicit FramePaneUi(bool draw) : draw_(draw) {}
  float terminal_char_width() const override {
    // Panes are polled before the toolkit's frame starts; the first frame has no font yet.
    if (!draw_ || !ImGui::GetCurrentContext() || !ImGui::GetFont()) return 8.0f;
    return ImGui::CalcTextSize("M").x;
  }
  void request_repaint() override { ui::request_repaint_after(std::chrono::milliseconds(0)); }
  void request_repaint_after(std::chrono::milliseconds delay) override { ui::request_repaint_after(delay); }
  void request_repaint_within(std::chrono::milliseconds delay, std::chrono::milliseconds slack) override {
    ui::request_repaint_within(delay, slack);
  }

 private:
  bool draw_;
};

void note(FrameEnv& env, std::string_view step) {
  if (env.trace) env.trace->note(step);
}

bool pane_area_showing(const App& app) {
  return !settings_page_covers_panes(app) && !app.window.runs_dashboard_open && !app.code_review;
}

// Escape closes the card and the dialogs, in that order, and is taken away.
void handle_escape(App& app, FrameEnv& env) {
  auto escape = [](const InputEvent& e) { return e.is_press() && e.key == Key::Escape; };
  if (!env.input.peek(escape)) return;
  FrameWindowState& w = app.window;
  if (w.notifications.popup_open) {
    // The centre lies over everything: the key closes it and nothing behind it.
    w.notifications.popup_open = false;
  } else if (w.details_card.shown && !active_pane_picker_open(app)) {
    // An open picker of the active pane keeps its Escape.
    w.details_card.shown = false;
  } else if (w.export_dialog_open) {
    // While the archive is written the dialog stays; the key is still taken.
    if (!app.sessions.export_dialog || app.sessions.export_dialog->state != ExportState::Writing)
      w.export_dialog_open = false;
  } else if (w.handoff_dialog_open) {
    // While the hand-off runs the dialog stays; the key is still taken.
    if (!app.sessions.handoff_dialog || !handoff_running(*app.sessions.handoff_dialog)) w.handoff_dialog_open = false;
  } else {
    return;
  }
  env.input.consume(escape);
}

void poll_all_panes(App& app, FrameEnv& env) {
  FramePaneUi ui(env.draw);
  pane::PaneFrame frame{ui};
  frame.panes_on_screen = pane_area_showing(app);
  for (Tab& tab : app.tabs) for_each_pane(tab.root, [&](Pane& p) { pane::poll_pane(frame, p); });
}

void take_parked_starts(App& app) {
  std::vector<pane::PendingAgentStart> starts;
  for (Tab& tab : app.tabs)
    for_each_pane(tab.root, [&](Pane& p) {
      if (p.pending_agent_start) {
        starts.push_back(std::move(*p.pending_agent_start));
        p.pending_agent_start.reset();
      }
    });
  for (pane::PendingAgentStart& s : starts) {
    open_tab(app, NewSessionRequest{s.folder, s.prompt, s.kind});
    app.window_notice.set("New conversation opened in a new tab \u2014 the other one is still working");
  }
}

struct CentralOutcomes {
  std::optional<std::pair<std::uint64_t, std::uint64_t>> activate;  // tab, pane
  std::optional<std::uint64_t> close;
  std::optional<std::filesystem::path> open_conversation;
};

void draw_central_panel(App& app, FrameEnv& env, CentralOutcomes& out) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ImVec2 pos(vp->Pos.x, vp->Pos.y + kTitleBarHeight);
  const ImVec2 size(vp->Size.x, std::max(0.0f, vp->Size.y - kTitleBarHeight));
  ImGui::SetNextWindowPos(pos);
  ImGui::SetNextWindowSize(size);
  const ui::Rgba fill = ui::panel_fill_color();
  ImGui::PushStyleColor(ImGuiCol_WindowBg, fill.packed());
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  // The frame is cleared to this fill already; painting it again doubles the pixels of every
  // frame, which a software renderer pays for on each spinner step.
  ImGui::Begin("##central_panel", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse |
                   ImGuiWindowFlags_NoBackground);
  const ui::Rect panel{{pos.x, pos.y}, {pos.x + size.x, pos.y + size.y}};
  if (draw_runs_takeover(app, panel)) {
    ImGui::End();
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor();
    return;
  }
  CentralRegionAnswers regions;
  auto panes = draw_central_regions(app, panel, regions);
  if (regions.activate) out.activate = regions.activate;
  if (regions.close) out.close = regions.close;
  if (panes && app.settings_view) {
    // The settings window covers the pane area; its action is carried out after the call.
    app.settings_view->update_status = app.window.update_status;
    app.settings_view->system_light = app.chrome.system_light;
    const Pane* focused = focused_pane(app);
    if (focused && !focused->cwd.empty()) app.settings_view->working_folder = focused->cwd;
    else app.settings_view->working_folder.reset();
    const bool escape = env.input.peek([](const InputEvent& e) { return e.is_press() && e.key == Key::Escape; });
    auto action = show_settings_window(*panes, *app.settings_view, escape);
    if (action) apply_settings_action(app, std::move(*action));
    panes.reset();
  }
  if (panes && !app.tabs.empty()) panes = draw_workers_strip(app, *panes);
  if (panes && app.active_tab < app.tabs.size()) {
    Tab& tab = app.tabs[app.active_tab];
    const pane::Rect rect{panes->min.x, panes->min.y, panes->max.x, panes->max.y};
    const bool several = pane_count(tab.root) > 1;
    const PaneTreeResponse r = draw_pane_tree(tab.root, tab.focused, rect, "pane_tree", several, {}, env.input.events());
    if (r.focus_request) out.activate = std::pair{app.active_tab, *r.focus_request};
    if (r.close_request) out.close = *r.close_request;
  }
  ImGui::End();
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor();
  if (regions.panel_action) apply_panel_action(app, *regions.panel_action);
}

double gui_seconds(FrameClock::time_point t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

// The review panel over the whole area, or its editor holding the keyboard, names the window.
bool review_title_wanted(const App& app) {
  const auto& r = app.code_review;
  return r && (r->expanded || (r->editor && r->editor_focused));
}

void poll_title_bar_job_count(App& app, FrameEnv& env) {
  CloudJobCount& jobs = app.chrome.cloud_jobs;
  const CloudJobSource& source = app.chrome.cloud_job_source.token ? app.chrome.cloud_job_source : relay_cloud_job_source();
  poll_cloud_job_count(jobs, gui_seconds(env.now), source);
  // The answer shows without waiting for input.
  if (jobs.receiver) ui::request_repaint_after(std::chrono::milliseconds(200));
}

void apply_central_outcomes(App& app, FrameEnv& env, CentralOutcomes& out) {
  if (out.activate && out.activate->first < app.tabs.size()) {
    app.active_tab = out.activate->first;
    Tab& tab = app.tabs[app.active_tab];
    tab.focused = out.activate->second;
    if (Pane* p = find_pane(tab.root, tab.focused)) {
      p->focus_prompt_request = true;
      if (p->agent && !p->agent->on_phone) p->agent->focus_input = true;
    }
  }
  if (out.open_conversation) open_conversation_path_in_tab(app, *out.open_conversation);
  if (out.close) close_pane(app, *out.close);
  const bool tools_closed = env.tools_open_at_start && !app.window.tools_panel.open;
  const bool review_closed = env.code_review_open_at_start && !app.code_review;
  if (tools_closed || review_closed)
    if (Pane* p = active_pane(app)) p->focus_prompt_request = true;
}

}  // namespace

void FrameTrace::note(std::string_view step) {
  steps.emplace_back(step);
  phases.emplace_back(core::frame_phase());
}

bool on_window_thread() { return t_window_thread && t_frame_marker; }

void run_window_command(App& app, std::string_view action) { run_chrome_window_command(app, action); }

std::string paste_event_line(std::string_view text) {
  return fmt::format(R"({{"event":"paste","bytes":{},"chars":{}}})", text.size(), core::char_count(text));
}

Pane* active_pane(App& app) {
  if (app.active_tab >= app.tabs.size()) return nullptr;
  Tab& tab = app.tabs[app.active_tab];
  return find_pane_guided(tab.root, tab.focused);
}

std::vector<std::size_t> visible_tabs(const App& app) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < app.tabs.size(); ++i)
    if (!app.tabs[i].hidden) out.push_back(i);
  return out;
}

void frame_before_toolkit(App& app, FrameEnv& env) {
  // Textures of panes closed since the last frame.
  note(env, "release_textures");
  app.textures_to_release.clear();
  // This thread is the window thread.
  note(env, "window_thread_markers");
  t_window_thread = true;
  t_frame_marker = true;
  agent::set_window_thread_check(&on_window_thread);
  frame_running_flag() = 1;
  // Dropped files.
  note(env, "dropped_files");
  dropped_files_step(app, env);
  // Files hovering: the overlay is drawn once the toolkit frame has started.
  note(env, "hover_overlay");
  env.hover_overlay = env.input.hovered_files() > 0;
  // Frame start.
  set_frame_phase_name("frame_start");
  note(env, "frame_start");
  env.tab_count = app.tabs.size();
  env.pane_count = 0;
  for (const Tab& t : app.tabs) env.pane_count += pane_count(t.root);
  env.started = FrameClock::now();
  env.tools_open_at_start = app.window.tools_panel.open;
  env.code_review_open_at_start = app.code_review.has_value();
  // Keys for a focused live page picture go to it before any step can act on them.
  note(env, "preview_keys");
  tools::take_preview_keys(env.input.mutable_events());
  // Workspace refresh, worktree tab, team-shared refresh, team-sharing texts.
  note(env, "workspace_refresh");
  workspace_refresh_step(app, env);
  note(env, "worktree_tab");
  poll_worktree_job(app);
  note(env, "team_shared_refresh");
  team_shared_refresh_step(app, env);
  note(env, "team_share_texts");
  team_share_texts_step(app, env);
  billing_preferences_step(app, env);
  // Paste diagnostics.
  note(env, "paste_event");
  if (auto paste = env.input.peek_paste()) core::write_log_line(paste_event_line(*paste));
  // Escape for the card and dialogs.
  note(env, "escape");
  handle_escape(app, env);
  // Every pane of every tab.
  note(env, "poll_panes");
  poll_all_panes(app, env);
  // Requests from agents, conversation opens, parked sessions, worker bookkeeping.
  note(env, "pane_requests");
  pane_requests_step(app, env);
  note(env, "conversation_requests");
  conversation_requests_step(app, env);
  note(env, "parked_conversations");
  take_parked_starts(app);
  note(env, "worker_bookkeeping");
  worker_bookkeeping_step(app, env);
  // Notification centre.
  note(env, "notification_centre");
  {
    std::vector<PaneNotificationRow> rows;
    for (std::size_t i = 0; i < app.tabs.size(); ++i)
      collect_pane_notification_rows(app.tabs[i], i, rows, &app.window.notifications);
    update_pane_notifications(app.window.notifications, rows, app.active_tab, env.now);
    for (Tab& tab : app.tabs) mark_turn_ends_seen(tab);
  }
  // Key chords and the active pane's copy keys.
  note(env, "chord_actions");
  ChordEnv chords{env.input, env.window};
  run_chord_actions(app, chords);
}

void frame_after_toolkit(App& app, FrameEnv& env) {
  // Title bar.
  note(env, "title_bar");
  if (env.draw) title_bar_step(app, env);
  if (env.draw && env.hover_overlay) draw_drop_overlay(app, env.input.hovered_files());

  // The central panel and what follows it.
  set_frame_phase_name("central_panel");
  note(env, "central_panel");
  CentralOutcomes outcomes;
  // The title bar's jobs badge; not while the runs dashboard takes the whole area.
  if (!app.window.runs_dashboard_open) poll_title_bar_job_count(app, env);
  if (env.draw) draw_central_panel(app, env, outcomes);
  if (review_title_wanted(app)) ui::set_window_title("Code Review");
  else ui::restore_window_title();
  note(env, "pane_intents");
  PaneIntents intents = take_pane_intents(app);
  apply_pane_intents(app, intents);
  note(env, "tools_panel_tracking");
  track_focused_pane_in_tools_panel(app);
  note(env, "local_data_wipe");
  run_local_wipe_request(app.window.tools_panel.local_wipe_request, app.tabs);
  note(env, "pending_split");
  if (Pane* p = active_pane(app)) {
    if (auto dir = std::exchange(p->split_request, std::nullopt)) split_focused_pane(app, *dir);
  }
  note(env, "pane_menu_card_jobs");
  session_surfaces_step(app, env);
  note(env, "command_palette");
  command_palette_step(app, env);
  note(env, "export_share_handoff");
  export_share_handoff_step(app, env);
  note(env, "permissions_signed_out");
  signed_out_step(app, env);
  set_frame_phase_name("new_session_menu");
  note(env, "new_session_menu");
  new_session_menu_step(app, env);
  note(env, "sign_in_card");
  sign_in_card_step(app, env);
  note(env, "tab_config_launcher");
  tab_config_launcher_step(app, env);
  note(env, "appearance_updates_windows");
  appearance_windows_step(app, env);
  note(env, "notices");
  queued_notices_step(app, env);
  note(env, "notifications_toasts");
  startup_notifications_step(app, env);
  note(env, "central_outcomes");
  apply_central_outcomes(app, env, outcomes);
  // Frame end.
  note(env, "frame_end");
  core::log_slow_frame(env.tab_count, env.pane_count, env.started);
  env.input.take_dropped_paths();
}

}  // namespace drav::app
