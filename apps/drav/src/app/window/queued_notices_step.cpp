/*
 * Once a frame, moves queued toast texts into the window notice, settles an open voice consent
 * question or a paste failure, then shows the current notice. Taking comes before promoting, so a
 * text already queued can appear in this same frame.
 */
#include <chrono>

#include "app/window/frame_steps.h"
#include "app/services/paste_consent.h"
#include "app/tabs/pane_tree.h"
#include "app/window/toasts.h"
#include "app/services/voice_consent_card.h"
#include "drav/ui/repaint.h"

namespace drav::app {
namespace {

std::uint64_t unix_seconds() {
  return std::uint64_t(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

void dictation_consent(App& app, FrameEnv& env) {
  if (!app.dictation_consent) {
    thread_local std::vector<Pane*> panes;  // keeps its room: this runs on every frame
    panes.clear();
    for (Tab& tab : app.tabs) for_each_pane(tab.root, [&](Pane& p) { panes.push_back(&p); });
    app.dictation_consent = take_consent_requests(panes);
    panes.clear();
    if (!app.dictation_consent) return;
  }
  ConsentAnswer answer = ConsentAnswer::None;
  // Escape answers NotNow even on a frame that draws nothing; otherwise such a frame leaves the
  // question open for a later one.
  if (env.input.escape_pressed()) answer = ConsentAnswer::NotNow;
  else if (env.draw) answer = draw_voice_consent_card();
  if (answer == ConsentAnswer::None) return;
  answer_dictation_consent(app, answer, unix_seconds());
  // Its toast is taken at the next frame's queue step.
  ui::request_repaint_after(std::chrono::milliseconds(0));
}

}  // namespace

void queued_notices_step(App& app, FrameEnv& env) {
  absorb_toasts(app.window_notice, take_toasts());
  dictation_consent(app, env);
  if (auto error = take_paste_failure()) handle_paste_failure(app, *error);
  promote_notice(app.window_notice, env.now);
  if (auto text = visible_window_toast(app.window_notice, env.now)) {
    // draw_window_toast asks for the next frame itself; without drawing, the request must be made
    // here so that the toast's expiry is noticed.
    if (env.draw) draw_window_toast(*text);
    else ui::request_repaint_after(std::chrono::milliseconds(250));
  }
}

}  // namespace drav::app
