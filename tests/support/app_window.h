#pragma once
// Stand-ins for driving the main window's frame without a real window.
#include <optional>
#include <string>

#include "app/window/frame_loop.h"
#include "app/tabs/tab_ops.h"

namespace drav::test {

// Records what the frame asked of the window.
class RecordingWindow final : public app::WindowControl {
 public:
  void request_close() override { ++closes; }
  void minimize() override {}
  void toggle_maximize() override {}
  void set_clipboard(const std::string& text) override { clipboard = text; }
  int closes = 0;
  std::string clipboard;
};

// A window of `tabs` tabs, each split into `panes` panes, with the first tab active.
inline app::App window_of(int tabs, int panes) {
  app::App a = app::App::make();
  for (int t = 1; t < tabs; ++t) app::add_tab(a, std::nullopt);
  for (std::size_t t = 0; t < a.tabs.size(); ++t) {
    a.active_tab = t;
    for (int p = 1; p < panes; ++p) app::split_focused_pane(a, p % 2 == 0);
  }
  a.active_tab = 0;
  return a;
}

}  // namespace drav::test
