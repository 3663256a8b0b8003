#pragma once
// One frame of the main window, split where the toolkit's frame starts: the steps before
// it read and consume this frame's input and draw nothing; the steps after it draw the
// title bar, the central panel and the windows, then carry out what was asked for.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/window/frame_input.h"

namespace drav::app {

// What the frame asks of the window system; the real window and tests supply their own.
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual void request_close() = 0;
  virtual void minimize() = 0;
  virtual void toggle_maximize() = 0;
  virtual void set_clipboard(const std::string& text) = 0;
};

// Step names in the order one frame runs them, with the phase each ran in (tests).
struct FrameTrace {
  std::vector<std::string> steps;
  std::vector<std::string> phases;
  void note(std::string_view step);
};

using FrameClock = std::chrono::steady_clock;

class WindowShell;

struct FrameEnv {
  FrameInput& input;
  FrameClock::time_point now = FrameClock::now();
  WindowControl* window = nullptr;
  WindowShell* shell = nullptr;  // moves and resizes of the borderless window
  FrameTrace* trace = nullptr;
  bool draw = true;  // false: logic only, no toolkit calls (benchmarks, plain-struct tests)
  // Filled by the first half for the second.
  FrameClock::time_point started{};
  std::uint64_t tab_count = 0;
  std::uint64_t pane_count = 0;
  bool hover_overlay = false;
  bool tools_open_at_start = false;
  bool code_review_open_at_start = false;
};

// The window thread's marker: set at every frame's start.
bool on_window_thread();

// Before the toolkit's frame: textures, markers, drops, workers, paste log, Escape, pane
// polling, requests, worker bookkeeping, notifications, chord actions.
void frame_before_toolkit(App& app, FrameEnv& env);
// After it: title bar, central panel, intents, windows, notices, outcomes, frame end.
void frame_after_toolkit(App& app, FrameEnv& env);

// Window commands the chord actions hand on by name (settings, zoom).
void run_window_command(App& app, std::string_view action);

// The `paste` diagnostic line of a paste event: bytes, then characters.
std::string paste_event_line(std::string_view text);

// The active tab's focused pane, found by one guided descent; null when there is none.
Pane* active_pane(App& app);
// Tabs not hidden, in window order (indexes into app.tabs).
std::vector<std::size_t> visible_tabs(const App& app);

}  // namespace drav::app
