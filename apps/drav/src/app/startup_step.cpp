/*
 * Runs the notification toasts for one frame: a drawn frame shows them and takes a click to its
 * pane, an undrawn frame still hands the time to the toast state, and a remaining toast asks for
 * another repaint.
 */
#include "app/frame_steps.h"
#include "app/notifications.h"
#include "app/pane_intents.h"
#include "drav/ui/repaint.h"
#include "settings/settings_store.h"

namespace drav::app {

void startup_notifications_step(App& app, FrameEnv& env) {
  const double toast_secs = settings::settings_snapshot()->notif_toast_secs;
  if (env.draw) {
    const ToastClick click = show_notification_toasts(app.window.notifications, env.now, toast_secs);
    if (click.clicked && click.pane) focus_pane_anywhere(app, *click.pane);
  } else {
    current_toast(app.window.notifications, env.now, toast_secs);
  }
  if (app.window.notifications.toast) ui::request_repaint_after(std::chrono::milliseconds(250));
}

}  // namespace drav::app
