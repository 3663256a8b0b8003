#include "app/central_area.h"

#include <imgui.h>

#include <variant>

#include "app/pane_tree_view.h"
#include "app/tab_settings.h"
#include "app/vertical_tabs.h"
#include "drav/ui/color.h"
#include "drav/ui/widgets.h"

namespace drav::app {
namespace {

using ui::rgb;
using ui::themed;

ui::Rgba region_border() { return themed(rgb(0xd8, 0xd9, 0xdc), rgb(0x1e, 0x1e, 0x1e)); }

// A region whose owner draws nothing here yet: its fill, its edge line and a caption.
void placeholder_region(const ui::Rect& r, const char* caption, bool edge_right) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(ImVec2(r.min.x, r.min.y), ImVec2(r.max.x, r.max.y), ui::panel_fill_color().packed());
  const float x = edge_right ? r.max.x - 1 : r.min.x;
  dl->AddRectFilled(ImVec2(x, r.min.y), ImVec2(x + 1, r.max.y), region_border().packed());
  ui::DrawListPainter p(dl);
  p.text(ui::Vec2{r.min.x + 14 + ui::text_width(caption, ui::bold_font(12.5f)) / 2, r.min.y + 20}, caption,
         ui::bold_font(12.5f), ui::muted_text_color());
}

VerticalTabsState& sidebar_state() {
  static VerticalTabsState state;
  return state;
}

}  // namespace

CentralLayoutInputs central_inputs(const App& app) {
  CentralLayoutInputs in;
  in.review = review_placement(app.code_review.has_value(), false, false, false);
  in.review_width_ratio = app.chrome.review_width_ratio;
  in.tools_panel_width = app.chrome.tools_panel_width;
  in.use_vertical_tabs = app.tab_settings.use_vertical_tabs;
  in.tools_panel_open = app.window.tools_panel.open;
  in.drive_editor_open = false;
  return in;
}

std::optional<ui::Rect> draw_central_regions(App& app, ui::Rect r, CentralRegionAnswers& out) {
  const CentralLayout l = layout_central_area(r, central_inputs(app));
  if (auto notice = close_tools_panel_without_room(l, app.window.tools_panel.open)) app.window_notice.set(*notice);

  if (l.tools) {
    placeholder_region(*l.tools, "Tools", true);
    const Rect span{r.min.x, r.min.y, r.max.x, r.max.y};
    const auto drag = split_divider_handle("tools_border", span, true, l.tools->max.x);
    if (drag.dragged) app.chrome.tools_panel_width = tools_width_from_drag(drag.ratio, r.width());
  }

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
    ImGui::EndChild();
    app.rename_editor.focus_request = false;
    namespace va = vertical_tabs_action;
    if (const auto* act = std::get_if<va::ActivatePane>(&a)) out.activate = std::pair{act->tab_index, act->pane_id};
    else if (const auto* c = std::get_if<va::ClosePane>(&a)) out.close = c->pane_id;
    else if (std::holds_alternative<va::SettingsChanged>(a)) save_tab_settings(app.tab_settings);
    else if (const auto* n = std::get_if<va::OpenNewSessionMenu>(&a)) {
      app.window.new_session_menu_open = true;
      app.chrome.new_session_anchor = ui::Vec2{n->x, n->y};
    } else if (const auto* m = std::get_if<va::OpenPaneMenu>(&a)) {
      // The same pane's request closes its open menu; another pane moves it.
      const bool same = app.window.pane_menu == m->pane_id;
      app.window.pane_menu = same ? std::nullopt : std::optional(m->pane_id);
      app.sessions.pane_menu_anchor = ui::Vec2{m->x, m->y};
    }
    else if (const auto* s = std::get_if<va::StartRename>(&a)) {
      app.rename_editor.active = true;
      app.rename_editor.pane_id = s->pane_id;
      app.rename_editor.focus_request = true;
    }
    if (rename.finished) app.rename_editor.active = false;
  }

  if (l.review) {
    placeholder_region(*l.review, "Code review", false);
    if (l.panes) {
      const Rect span{r.min.x, r.min.y, r.max.x, r.max.y};
      const auto drag = split_divider_handle("review_border", span, true, l.review->min.x);
      if (drag.dragged) app.chrome.review_width_ratio = review_ratio_from_drag(drag.ratio);
    }
  }
  return l.panes;
}

}  // namespace drav::app
