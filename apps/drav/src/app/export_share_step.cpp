#include "app/frame_steps.h"

namespace drav::app {

void export_share_handoff_step(App& app, FrameEnv& env) {
  if (!app.window.share_receiver) return;
  auto got = app.window.share_receiver->try_recv();
  if (got) {
    if (got->url && env.window) env.window->set_clipboard(*got->url);
    app.window_notice.set(got->message);
    app.window.share_receiver.reset();
  } else if (got.error() == core::TryRecvError::Disconnected) {
    // The upload thread never started or died: forget the share.
    app.window.share_receiver.reset();
  }
}

}  // namespace drav::app
