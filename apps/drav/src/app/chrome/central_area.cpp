#include "app/chrome/central_area.h"

#include <imgui.h>

#include <filesystem>
#include <system_error>
#include <utility>
#include <variant>

#include "app/chrome/central_actions.h"
#include "tools/drive_editor.h"
#include "app/tabs/pane_tree_view.h"
#include "app/window/pane_walks.h"
#include "app/window/window_requests.h"
#include "app/tabs/tab_ops.h"
#include "app/window/window_cursor.h"
#include "app/tabs/new_session_menu.h"
#include "app/tabs/tab_settings.h"
#include "app/sidebar/fleet.h"
#include "app/sidebar/session_menu.h"
#include "app/sidebar/vertical_tabs.h"
#include "app/account/identity.h"
#include "drav/core/utf8.h"
#include "review/lang_bar.h"
#include "review/services.h"
#include "drav/ui/color.h"
#include "drav/ui/focus_handover.h"
#include "drav/ui/widgets.h"

namespace drav::app {
namespace {

using ui::rgb;

// The floating label that follows the pointer while a file is dragged out of a panel.
void drag_label(const char* id, ImVec2 pointer, const std::string& text) {
  const bool light = ui::is_light_theme();
  const ui::Rgba fill = light ? rgb(228, 237, 255) : rgb(28, 44, 68);
  const ui::Rgba border = light ? rgb(157, 187, 232) : rgb(60, 98, 158);
  const ui::Rgba ink = ui::strong_text_color();
  ImGui::SetNextWindowPos(ImVec2(pointer.x + 12, pointer.y + 8));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 4));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 5.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, fill.packed());
  ImGui::PushStyleColor(ImGuiCol_Border, border.packed());
  ImGui::Begin(id, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
  {
    ui::FontScope font(ui::proportional_font(11.5f));
    ImGui::PushStyleColor(ImGuiCol_Text, ink.packed());
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopStyleColor();
  }
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
}

bool any_button_released() {
  return ImGui::IsMouseReleased(ImGuiMouseButton_Left) || ImGui::IsMouseReleased(ImGuiMouseButton_Right) ||
         ImGui::IsMouseReleased(ImGuiMouseButton_Middle);
}

bool inside(const std::optional<ui::Rect>& r, ImVec2 m) {
  return r && m.x >= r->min.x && m.x <= r->max.x && m.y >= r->min.y && m.y <= r->max.y;
}

// The review editor's file dragged out: dropped on the panes, its path goes to the pane there.
void review_drag_overlay(App& app, const std::optional<ui::Rect>& review_rect) {
  if (!app.code_review || !app.code_review->dragged_path) return;
  const bool known = ImGui::IsMousePosValid();
  const ImVec2 m = ImGui::GetIO().MousePos;
  if (known) {
    drag_label("##review_drag_label", m, *app.code_review->dragged_path);
    request_grabbing_cursor();
  }
  if (!any_button_released()) return;
  if (!known || !review_rect || inside(review_rect, m)) {
    app.code_review->dragged_path.reset();
    return;
  }
  if (auto text = app.code_review->take_dragged_path()) send_text_to_pane_at(app, m.x, m.y, *text);
}

// A file dragged out of the tools panel: dropped on the review panel it opens in the review
// editor; dropped on a pane, its text goes there.
void tools_drag_overlay(App& app, const std::optional<ui::Rect>& review_rect) {
  auto& dragged = app.window.tools_panel.dragged_file;
  if (!dragged) return;
  const bool known = ImGui::IsMousePosValid();
  const ImVec2 m = ImGui::GetIO().MousePos;
  if (known) {
    const auto name = dragged->path.filename();
    drag_label("##tools_drag_label", m, name.empty() ? dragged->drop_text : core::from_utf8_lossy(name.string()));
    request_grabbing_cursor();
  }
  if (!any_button_released()) return;
  const tools::ToolsPanel::DraggedFile file = std::move(*dragged);
  dragged.reset();
  if (!known) return;
  std::error_code ec;
  if (app.code_review && inside(review_rect, m)) {
    if (std::filesystem::is_regular_file(file.path, ec)) open_in_review_editor(app, file.path, 1, file.path.parent_path());
    return;
  }
  send_text_to_pane_at(app, m.x, m.y, file.drop_text);
}

VerticalTabsState& sidebar_state() {
  static VerticalTabsState state;
  return state;
}

}  // namespace

bool draw_runs_takeover(App& app, ui::Rect r) {
  FrameWindowState& w = app.window;
  if (!w.runs_dashboard_open) return false;
  const std::vector<AgentRun> runs = collect_window_runs(app);
  const pane::ConversationListShared shared = pane::conversation_list_shared();
  const std::vector<ConversationListEntry>& saved = *shared;
  std::optional<RunsDashboardState> state = RunsDashboardState{w.runs_dashboard_query, w.runs_dashboard_source};
  const ScreenRect rect{r.min.x, r.min.y, r.max.x, r.max.y};
  const auto outcome = draw_runs_sidebar(rect, *state, runs, saved, account_initials());
  w.runs_dashboard_query = state->query;
  w.runs_dashboard_source = state->source_filter;
  if (outcome) {
    apply_runs_outcome(app, state, *outcome, saved);
    w.runs_dashboard_open = false;
  }
  return true;
}

namespace {

// The strip of an orchestration's workers over the top of the pane tree, with its gap.
constexpr float kWorkersStripHeight = 35.0f;

// Where the active tab's pane tree is laid out this frame: the pane area less the workers strip.
Rect pane_tree_area(const App& app, ui::Rect panes) {
  if (find_window_orchestration(app)) panes.min.y = std::min(panes.max.y, panes.min.y + kWorkersStripHeight);
  return Rect{panes.min.x, panes.min.y, panes.max.x, panes.max.y};
}

ui::Rect to_ui(const Rect& r) { return ui::Rect{{r.min_x, r.min_y}, {r.max_x, r.max_y}}; }

// Where the focused pane of the active tab is drawn this frame inside the pane area.
std::optional<ui::Rect> focused_pane_rect(const App& app, ui::Rect panes) {
  if (app.active_tab >= app.tabs.size()) return std::nullopt;
  const Tab& tab = app.tabs[app.active_tab];
  std::optional<ui::Rect> found;
  for_each_pane_rect(tab.root, pane_tree_area(app, panes), [&](const Pane& p, const Rect& r) {
    if (p.id == tab.focused) found = to_ui(r);
  });
  return found;
}

// The places beside the tools panel a Drive row's hover card may lie in, each bounded by
// dividers: the Drive editor, else every pane of the active tab, else a review panel in their
// stead. Refilled in place, so a steady frame allocates nothing.
void hover_card_rooms(const App& app, const CentralLayout& l, std::vector<ui::Rect>& rooms) {
  rooms.clear();
  if (l.drive_editor) {
    rooms.push_back(*l.drive_editor);
  } else if (l.panes && app.active_tab < app.tabs.size()) {
    for_each_pane_rect(app.tabs[app.active_tab].root, pane_tree_area(app, *l.panes),
                       [&rooms](const Pane&, const Rect& r) { rooms.push_back(to_ui(r)); });
  } else if (l.review) {
    rooms.push_back(*l.review);
  }
}

}  // namespace

ui::Rect draw_workers_strip(App& app, ui::Rect panes) {
  const auto orchestration = find_window_orchestration(app);
  if (!orchestration) return panes;
  const std::vector<WorkerRow> rows = build_worker_rows(app, *orchestration);
  const std::size_t shown = std::min<std::size_t>(app.active_tab, app.tabs.size() - 1);
  const ScreenRect strip{panes.min.x, panes.min.y, panes.max.x, panes.min.y + 34.0f};
  if (const auto outcome = draw_workers_panel(strip, rows, app.tabs[shown].focused))
    apply_workers_outcome(app, *outcome, pane::conversation_list_snapshot());
  panes.min.y = std::min(panes.max.y, panes.min.y + kWorkersStripHeight);
  return panes;
}

CentralLayoutInputs central_inputs(const App& app) {
  CentralLayoutInputs in;
  const auto& review = app.code_review;
  in.review = review_placement(review.has_value(), review && review->expanded, review && review->editor,
                               review && review->editor_focused);
  in.review_width_ratio = app.chrome.review_width_ratio;
  in.tools_panel_width = app.chrome.tools_panel_width;
  in.use_vertical_tabs = app.tab_settings.use_vertical_tabs;
  in.tools_panel_open = app.window.tools_panel.open;
  in.drive_editor_open = app.window.tools_panel.drive.editor && app.window.tools_panel.drive.editor->is_open();
  return in;
}

std::optional<ui::Rect> draw_central_regions(App& app, ui::Rect r, CentralRegionAnswers& out) {
  const CentralLayout l = layout_central_area(r, central_inputs(app));
  if (auto notice = close_tools_panel_without_room(l, app.window.tools_panel.open)) app.window_notice.set(*notice);

  if (l.tools) {
    // A workflow card opens in the pane its command goes to, and stays inside it.
    tools::DriveTabState& drive = app.window.tools_panel.drive;
    drive.card_pane = drive.card && l.panes ? focused_pane_rect(app, *l.panes) : std::nullopt;
    hover_card_rooms(app, l, drive.hover_rooms);
    if (auto action = tools::show(app.window.tools_panel, *l.tools, pane_folder(focused_pane(app))))
      out.panel_action = std::move(*action);
    // An editor open on a renamed file saves to its new name, not a second copy under the old.
    if (auto moved = std::exchange(app.window.tools_panel.explorer.moved, std::nullopt); moved && app.code_review)
      app.code_review->follow_move(moved->from, moved->to);
    const Rect span{r.min.x, r.min.y, r.max.x, r.max.y};
    const auto drag = split_divider_handle("tools_border", span, true, l.tools->max.x);
    if (drag.dragged) app.chrome.tools_panel_width = tools_width_from_drag(drag.ratio, r.width());
  }

  // The editor's request replaces the panel's of the same frame.
  if (l.drive_editor)
    if (auto action = app.window.tools_panel.drive.editor->show(*l.drive_editor)) out.panel_action = std::move(*action);

  if (l.tab_sidebar) {
    const auto rows = collect_window_rows(app);
    RenameBox rename;
    if (app.rename_editor.active) {
      rename.target = app.rename_editor.pane_id;
      rename.focus_request = app.rename_editor.focus_request;
      rename.text = &app.rename_editor.text;
    }
    const ScreenRect panel{l.tab_sidebar->min.x, l.tab_sidebar->min.y, l.tab_sidebar->max.x, l.tab_sidebar->max.y};
    ImGui::SetCursorScreenPos(ImVec2(panel.min_x, panel.min_y));
    ImGui::BeginChild("##tab_sidebar", ImVec2(panel.max_x - panel.min_x, panel.max_y - panel.min_y));
    const VerticalTabsAction a = draw_vertical_tabs(panel, rows, sidebar_state(), app.tab_settings, rename);
    ui::draw_area_focus_ring();
    ImGui::EndChild();
    app.rename_editor.focus_request = false;
    namespace va = vertical_tabs_action;
    if (const auto* act = std::get_if<va::ActivatePane>(&a)) out.activate = std::pair{act->tab_index, act->pane_id};
    else if (const auto* c = std::get_if<va::ClosePane>(&a)) out.close = c->pane_id;
    else if (std::holds_alternative<va::SettingsChanged>(a)) save_tab_settings(app.tab_settings);
    else if (const auto* n = std::get_if<va::OpenNewSessionMenu>(&a)) {
      open_new_session_menu(app, ui::Vec2{n->x, n->y});
    } else if (const auto* m = std::get_if<va::OpenPaneMenu>(&a)) {
      const ui::Vec2 at = app.sessions.pane_menu_anchor;
      SessionMenuState menu{app.window.pane_menu.has_value(), app.window.pane_menu.value_or(0), at.x, at.y};
      toggle_session_menu(menu, m->pane_id, m->x, m->y);
      app.window.pane_menu = menu.open ? std::optional(menu.pane_id) : std::nullopt;
      app.sessions.pane_menu_anchor = ui::Vec2{menu.x, menu.y};
    } else if (const auto* s = std::get_if<va::StartRename>(&a)) {
      begin_rename_pane(app, s->pane_id);
    }
    if (rename.finished && app.rename_editor.active) commit_rename(app);
  }

  if (l.review) {
    const bool keep = app.code_review->show(*l.review);
    if (l.panes) {
      const Rect span{r.min.x, r.min.y, r.max.x, r.max.y};
      const auto drag = split_divider_handle("review_border", span, true, l.review->min.x);
      if (drag.dragged) app.chrome.review_width_ratio = review_ratio_from_drag(drag.ratio);
    }
    if (!keep && !close_refused_review(app)) app.code_review.reset();
  }
  review_drag_overlay(app, l.review);
  tools_drag_overlay(app, l.review);
  return l.panes;
}

}  // namespace drav::app
