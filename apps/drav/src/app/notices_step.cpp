/*
 * Takes the queued toasts into the window notice, promotes it, then looks up the text visible at
 * this frame's time. A frame that does not draw asks for a repaint 250 milliseconds later instead.
 */
#include "app/frame_steps.h"
#include "app/toasts.h"
#include "drav/ui/repaint.h"

namespace drav::app {

void queued_notices_step(App& app, FrameEnv& env) {
  absorb_toasts(app.window_notice, take_toasts());
  promote_notice(app.window_notice, env.now);
  if (auto text = visible_window_toast(app.window_notice, env.now)) {
    if (env.draw) draw_window_toast(*text);
    else ui::request_repaint_after(std::chrono::milliseconds(250));
  }
}

}  // namespace drav::app
