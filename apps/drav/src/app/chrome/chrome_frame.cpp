/*
 * Runs the title bar as one round per frame: facts are gathered from the App, the bar and window
 * edges are drawn from them, and the clicks that come back are applied to the App or the window.
 * Because actions run after drawing, a changed state reaches the bar with the next round's facts.
 */
#include "app/chrome/chrome_frame.h"

#include <imgui.h>

#include "app/window/window_requests.h"
#include "app/account/identity.h"
#include "app/chrome/panel_parts.h"
#include "app/tabs/new_session_menu.h"
#include "app/tabs/tab_settings.h"
#include "app/chrome/update_worker.h"
#include "settings/session.h"

namespace drav::app {

TitleBarFacts title_bar_facts(const App& app) {
  TitleBarFacts f;
  f.sidebar_open = app.tab_settings.use_vertical_tabs;
  f.tools_open = app.window.tools_panel.open;
  for (const auto& n : app.window.notifications.notifications)
    if (!n.read) ++f.unread;
  f.inbox_open = app.window.notifications.popup_open;
  f.update_available = app.window.update_status.state == UpdateState::Offer;
  // This is the polled count, which may include runs just started that no listing has confirmed
  // yet.
  f.open_cloud_jobs = app.chrome.cloud_jobs.count;
  f.cloud_jobs_open = app.window.cloud_jobs_open;
  f.initials = account_initials();  // the account fetch's cached initials, else the e-mail's
  return f;
}

void apply_title_bar_actions(App& app, FrameEnv& env, const std::vector<TitleBarAction>& actions) {
  using K = TitleBarActionKind;
  for (const auto& a : actions) {
    switch (a.kind) {
      case K::ToggleSidebar:
        app.tab_settings.use_vertical_tabs = !app.tab_settings.use_vertical_tabs;
        // Saved on the spot, as the sidebar choice belongs to the tab settings rather than to the
        // window's passing state.
        save_tab_settings(app.tab_settings);
        break;
      case K::ToggleTools:
        tools::toggle_tools_panel(app.window.tools_panel);
        break;
      case K::ToggleAgentRuns:
        app.window.runs_dashboard_open = !app.window.runs_dashboard_open;
        // Cleared on opening only, so the dashboard starts without the previous search.
        if (app.window.runs_dashboard_open) app.window.runs_dashboard_query.clear();
        break;
      case K::ToggleCloudJobs: app.window.cloud_jobs_open = !app.window.cloud_jobs_open; break;
      case K::OpenSearch: request_command_palette(app, pane_folder(active_pane(app))); break;
      case K::OpenNewSessionMenu: open_new_session_menu(app, a.anchor); break;
      case K::ToggleInbox: {
        auto& c = app.window.notifications;
        c.popup_open = !c.popup_open;
        if (c.popup_open) mark_all_read(c);
        // An action without an anchor leaves the popup at its last position.
        if (a.anchor) {
          c.anchor_x = a.anchor->x;
          c.anchor_y = a.anchor->y;
        }
        break;
      }
      case K::ToggleAccountMenu:
        app.window.account_menu_open = !app.window.account_menu_open;
        if (a.anchor) app.chrome.account_menu_anchor = *a.anchor;
        break;
      case K::InstallUpdate: start_update_install(app); break;
      case K::Minimize:
        // The frame may have no window, so each window call is guarded.
        if (env.window) env.window->minimize();
        break;
      case K::ToggleMaximize:
        if (env.window) env.window->toggle_maximize();
        break;
      case K::Close:
        // The flag is set before the guarded call, so the close request is recorded even without a
        // window.
        app.window.close_requested = true;
        if (env.window) env.window->request_close();
        break;
    }
  }
}

void title_bar_step(App& app, FrameEnv& env) {
  const auto actions = show_title_bar(title_bar_facts(app), env.shell);
  show_window_edges(env.shell);
  apply_title_bar_actions(app, env, actions);
}

}  // namespace drav::app
