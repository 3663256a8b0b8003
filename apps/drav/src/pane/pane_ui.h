#pragma once
// The few things pane logic needs from the GUI toolkit, behind an interface so the logic runs
// without a window.
#include <chrono>

namespace drav::pane {

class PaneUi {
 public:
  virtual ~PaneUi() = default;
  // Width of one character of the terminal font, in points.
  virtual float terminal_char_width() const = 0;
  virtual void request_repaint() = 0;
  virtual void request_repaint_after(std::chrono::milliseconds delay) = 0;
  // A repaint that may come up to `slack` late, so it can share a frame another request draws.
  virtual void request_repaint_within(std::chrono::milliseconds delay, std::chrono::milliseconds slack) {
    (void)slack;
    request_repaint_after(delay);
  }
};

}  // namespace drav::pane
