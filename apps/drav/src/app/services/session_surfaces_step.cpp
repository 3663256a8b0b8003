/*
 * Runs the session menu, the details card and the cloud jobs panel in that order each frame, and
 * carries out what was picked in the first two. Menu and card report a choice as a code, which a
 * switch maps to a session action or to a change of window state. Both need a frame that draws,
 * while the cloud jobs panel is also polled in frames that don't. What must outlast a frame lives
 * in app.window and app.sessions.
 */
#include <algorithm>
#include <chrono>

#include "app/chrome/cloud_jobs.h"
#include "app/window/frame_steps.h"
#include "app/window/pane_intents.h"
#include "app/services/session_actions.h"
#include "app/sidebar/session_menu.h"
#include "app/tabs/tab_ops.h"
#include "drav/ui/repaint.h"

namespace drav::app {

namespace {

void carry_out_menu_action(App& app, const SessionMenuAction& a) {
  switch (a.code) {
    case 1: begin_rename_pane(app, a.pane_id); break;
    case 2: close_pane(app, a.pane_id); break;
    // Shows the card even if it is already up for this pane, where toggle_session_details would
    // hide it.
    case 3: app.window.details_card = DetailsCard{true, a.pane_id}; break;
    case 4: open_export_for_pane(app, a.pane_id); break;
    case 5: open_handoff_for_pane(app, a.pane_id); break;
    case 6:
      // The colour belongs to the tab, so the tab whose tree holds the pane is looked up. Without
      // a picked colour the tab keeps the one it has.
      for (Tab& t : app.tabs)
        if (pane_tree_contains(t.root, a.pane_id)) {
          if (a.colour) t.color = a.colour->packed();
          break;
        }
      break;
    default: break;
  }
}

void carry_out_card_action(App& app, SessionInfoAction action, std::uint64_t pane) {
  DetailsCard& card = app.window.details_card;
  switch (action) {
    case 1: card.shown = false; break;
    case 2:
      // The input box gets the focus only if the pane could be focused and shows its conversation,
      // not a terminal.
      if (focus_pane_anywhere(app, pane)) {
        for (Tab& t : app.tabs)
          if (Pane* p = find_pane(t.root, pane); p && p->agent && !p->agent->shows_terminal)
            p->agent->focus_input = true;
      }
      break;
    case 3:
      // An open dashboard merely keeps the card from being drawn, so a card left shown would come
      // back once the dashboard closes.
      card.shown = false;
      app.window.runs_dashboard_open = true;
      app.window.runs_dashboard_query.clear();
      break;
    case 4:
      card.shown = false;
      open_export_for_pane(app, pane);
      break;
    case 5:
      card.shown = false;
      share_conversation(app, pane);
      break;
    default: break;
  }
}

// Gives the frame time as seconds in a double, the unit in which last_fetch is compared with it
// below.
double gui_seconds(FrameClock::time_point t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

void cloud_jobs_step(App& app, FrameEnv& env) {
  FrameWindowState& w = app.window;
  auto& panel = app.sessions.cloud_jobs;
  // The title bar's toggle opens and drops the panel; reopening starts from an empty list.
  if (!w.cloud_jobs_open) {
    panel.reset();
    return;
  }
  if (!panel) panel.emplace();
  // While one of these views is open the panel keeps its state but is neither drawn nor polled.
  if (w.runs_dashboard_open || w.settings_page) return;
  const CloudJobLister lister =
      app.sessions.cloud_jobs_lister ? app.sessions.cloud_jobs_lister : CloudJobLister([] { return list_cloud_jobs(); });
  const double now = gui_seconds(env.now);
  if (!env.draw) {
    poll_cloud_jobs(*panel, now, lister);
  } else if (!cloud_jobs_panel_step(*panel, now, lister)) {
    // The flag has to go along with the panel; left set, it would make the next frame build a new
    // panel.
    panel.reset();
    w.cloud_jobs_open = false;
    return;
  }
  // A fetch in flight shows its answer, and the next one starts, without waiting for input.
  if (panel->fetch) {
    ui::request_repaint_after(std::chrono::milliseconds(250));
  } else {
    // If the interval were 10 s and the last fetch 4 s ago, due would be 6 and the repaint would
    // come after 6001 ms. An overdue fetch gives 0, hence 1 ms. The added millisecond covers the
    // fraction the cast cuts off, so the frame doesn't arrive just before the fetch is due.
    const double due = std::max(0.0, panel->last_fetch + kCloudJobsRefetchSeconds - now);
    ui::request_repaint_after(std::chrono::milliseconds(std::int64_t(due * 1000.0) + 1));
  }
}

}  // namespace

void session_surfaces_step(App& app, FrameEnv& env) {
  FrameWindowState& w = app.window;
  // The session menu of one pane.
  if (w.pane_menu && env.draw) {
    const ui::Vec2 at = app.sessions.pane_menu_anchor;
    SessionMenuState state{true, *w.pane_menu, at.x, at.y};
    const SessionMenuFacts facts = session_menu_facts(app, *w.pane_menu, current_handoff_facts());
    const SessionMenuAction action = show_session_menu(state, facts);
    // The menu is cleared only after state and facts have read the pane id from it; the action
    // carries its own id.
    if (!state.open) w.pane_menu.reset();
    carry_out_menu_action(app, action);
  }
  // The details card, under the settings window and the runs dashboard.
  if (w.details_card.shown && !w.settings_page && !w.runs_dashboard_open && env.draw) {
    SessionCardState card{true, w.details_card.pane};
    const SessionInfoAction action = run_session_card(app, card);
    if (!card.open) w.details_card.shown = false;
    carry_out_card_action(app, action, card.pane_id);
  }
  // The cloud jobs panel.
  cloud_jobs_step(app, env);
}

}  // namespace drav::app
