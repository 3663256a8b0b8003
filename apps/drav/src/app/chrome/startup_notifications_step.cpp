/*
 * Queues notices, draws the notification centre and toasts, and passes code review comments to the
 * focused pane, once per frame. Notices are pushed before anything is drawn, so one raised in this
 * frame is already in the centre when the toasts are considered. A chosen notification switches
 * the active tab before review comments are delivered, so they follow the user to the tab just
 * shown. Delivery reduces the pane to plain facts, picks a route from them and then acts on the
 * same pane.
 */
#include "app/window/frame_steps.h"
#include "agent/mcp/key_store.h"
#include "app/chrome/notification_centre_window.h"
#include "app/window/notifications.h"
#include "app/chrome/startup_notices.h"
#include "drav/ui/repaint.h"
#include "pane/dictation.h"
#include "settings/settings_store.h"

namespace drav::app {

// The first tab whose tree holds the pane becomes active; when none does, active_tab keeps its
// value and the result is false.
bool show_notified_pane(App& app, std::uint64_t pane_id) {
  for (std::size_t i = 0; i < app.tabs.size(); ++i) {
    Pane* p = find_pane(app.tabs[i].root, pane_id);
    if (!p) continue;
    app.active_tab = i;
    if (p->agent) p->agent->shows_terminal = false;
    return true;
  }
  return false;
}

ReviewTargetFacts review_target_facts(const Pane& p) {
  ReviewTargetFacts f;
  f.interactive_program = p.interactive.has_value();
  f.compose_box_open = p.interactive && p.interactive->compose_open;
  f.has_agent = p.agent.has_value();
  if (p.agent) {
    f.agent_shows_terminal = p.agent->shows_terminal;
    f.on_phone = p.agent->on_phone;
    f.external_harness = p.agent->cli_session != nullptr;
  }
  return f;
}

// The route decides which optional is dereferenced: composer and program need interactive,
// conversation needs agent, and harness also needs a non-null cli_session. The facts come from
// this same pane, so they must be gathered right before the switch.
void deliver_review_comments(Pane& p, std::string text) {
  const ReviewDelivery d = review_comment_delivery(review_target_facts(p));
  switch (d) {
    case ReviewDelivery::composer:
      p.interactive->compose_text = std::move(text);
      p.interactive->compose_focus_pending = true;
      break;
    case ReviewDelivery::program: pane::send_text_to_session(p.interactive->session, text); break;
    case ReviewDelivery::prompt:
      p.prompt_text = std::move(text);
      p.focus_prompt_request = true;
      break;
    case ReviewDelivery::phone_refused: break;
    case ReviewDelivery::harness: pane::send_text_to_session(*p.agent->cli_session, text); break;
    case ReviewDelivery::conversation:
      p.agent->input_text = std::move(text);
      p.agent->focus_input = true;
      break;
  }
  pane::set_pane_notice(p, review_delivery_notice(d));
}

void startup_notifications_step(App& app, FrameEnv& env) {
  NotificationCenter& centre = app.window.notifications;
  // How this run started, once each.
  raise_startup_notices(app.chrome.raised_notices, current_startup_facts(), [&](const StartupNotice& n) {
    push_app_notification(centre, n.title, n.body, env.now);
  });
  // A key file that could not be read, once, as it is set aside.
  if (const std::uint64_t asides = agent::mcp::key_files_set_aside(); asides != app.chrome.key_asides_told) {
    // Stored before the name is asked for, so one set-aside is handled once even when no kept file
    // is reported.
    app.chrome.key_asides_told = asides;
    if (auto kept = agent::mcp::key_file_kept_as())
      push_app_notification(centre, std::string(kKeyFileUnreadableTitle), agent::mcp::key_file_unreadable_text(*kept),
                            env.now);
  }
  // Counts this frame.
  ++app.chrome.frame_counter;
  // The centre and the toasts; a toast's pane wins over the centre's.
  const double toast_secs = settings::settings_snapshot()->notif_toast_secs;
  std::optional<std::uint64_t> chosen;
  if (env.draw) {
    if (centre.popup_open) chosen = show_notifications_panel(centre, env.now, ui::Vec2{centre.anchor_x, centre.anchor_y});
    const ToastClick click = show_notification_toasts(centre, env.now, toast_secs);
    if (click.clicked && click.pane) chosen = click.pane;
  } else {
    current_toast(centre, env.now, toast_secs);
  }
  if (centre.toast) ui::request_repaint_after(std::chrono::milliseconds(250));
  // A chosen notification shows its pane.
  if (chosen) show_notified_pane(app, *chosen);
  // Review comments for the focused pane of the active tab.
  if (app.code_review && app.code_review->agent_prompt) {
    std::string text = std::move(*app.code_review->agent_prompt);
    // Moving the string out leaves the optional engaged, so without this reset the next frame
    // would deliver again.
    app.code_review->agent_prompt.reset();
    if (Pane* p = active_pane(app)) deliver_review_comments(*p, std::move(text));
  }
}

}  // namespace drav::app
