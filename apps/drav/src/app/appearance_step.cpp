/*
 * Collects a finished update check without blocking the frame, then draws the two shortcut windows
 * and stores whether each is still open.
 */
#include "app/frame_steps.h"
#include "app/notifications.h"

namespace drav::app {
namespace {

void poll_update(App& app) {
  if (!app.window.update_receiver) return;
  auto got = app.window.update_receiver->try_recv();
  if (!got) return;
  app.window.update_receiver.reset();
  const bool manual = app.window.manual_update_check;
  app.window.manual_update_check = false;
  // A manual check reports whatever came back, while any other check shows an offer or else resets
  // the status.
  if (got->state == UpdateState::Offer || manual) app.window.update_status = *got;
  else app.window.update_status = UpdateStatus{};
}

}  // namespace

void appearance_windows_step(App& app, FrameEnv& env) {
  poll_update(app);
  if (env.draw) {
    ShortcutWindows sw{app.window.shortcuts_open, app.window.shortcut_reference_open};
    const bool escape = env.input.escape_pressed();
    show_shortcuts_window(sw, escape);
    show_shortcut_reference(sw, escape);
    app.window.shortcuts_open = sw.shortcuts_open;
    app.window.shortcut_reference_open = sw.reference_open;
  }
}

}  // namespace drav::app
