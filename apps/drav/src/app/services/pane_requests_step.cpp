#include "app/window/frame_steps.h"

#include "app/services/pane_requests.h"
#include "drav/ui/repaint.h"

namespace drav::app {

namespace {

// Panes that requests start are hidden worker panes, never drawn, so a nominal cell width
// sizes their terminals.
class RequestPaneUi final : public pane::PaneUi {
 public:
  float terminal_char_width() const override { return 8.0f; }
  void request_repaint() override { ui::request_repaint_after(std::chrono::milliseconds(0)); }
  void request_repaint_after(std::chrono::milliseconds delay) override { ui::request_repaint_after(delay); }
};

}  // namespace

void pane_requests_step(App& app, FrameEnv&) {
  RequestPaneUi ui;
  handle_pane_requests(app, ui);
}

}  // namespace drav::app
