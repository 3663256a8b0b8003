#pragma once
// Shared helpers for the pane tests: a UI that records repaint requests, and running a
// command to its end through the real run loop.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "drav/core/clock.h"
#include "drav/platform/opener.h"
#include "pane/pane.h"
#include "pane/pane_ui.h"
#include "pane/run_command.h"
#include "pane/runloop.h"

namespace drav::pane::fixture {

struct FakeUi : PaneUi {
  float char_width = 9.0f;
  int repaints = 0;
  std::vector<std::chrono::milliseconds> delayed;
  float terminal_char_width() const override { return char_width; }
  void request_repaint() override { ++repaints; }
  void request_repaint_after(std::chrono::milliseconds d) override { delayed.push_back(d); }
};

// Polls until the running command has finished (or the time is up).
inline bool poll_until_idle(Pane& pane, FakeUi& ui, std::chrono::seconds limit = std::chrono::seconds(30)) {
  PaneFrame frame{ui};
  auto end = std::chrono::steady_clock::now() + limit;
  while (pane.session || pane.interactive || pane.finishing) {
    poll_pane(frame, pane);
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

inline const shell::CommandBlock& run_to_end(Pane& pane, FakeUi& ui, const std::string& command) {
  run_pane_command(pane, command, command, ui);
  poll_until_idle(pane, ui);
  return pane.blocks.back();
}

inline std::vector<std::string> drain_toasts() { return platform::take_toasts(); }

}  // namespace drav::pane::fixture
