#pragma once
// The X server's time of each primary-button press on one window, in the order the display
// reads them: GLFW hands presses on without their times, and the window toolkit times clicks by
// its frames, which a slow frame stretches. The display and window are passed untyped so this
// header needs no X headers.
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace drav::platform {

class X11PressTimes {
 public:
  // Starts recording on the display, one recorder at a time; records nothing without one.
  X11PressTimes(void* display, std::uint64_t window);
  ~X11PressTimes();
  X11PressTimes(const X11PressTimes&) = delete;
  X11PressTimes& operator=(const X11PressTimes&) = delete;

  // The oldest press not taken yet: its time in milliseconds on the server's clock.
  std::optional<std::uint32_t> take();

  // Called by the display's event reader.
  void add(std::uint64_t window, std::uint32_t time);

 private:
  void* display_;
  std::uint64_t window_;
  std::mutex mutex_;  // events may be read on whichever thread holds the display
  std::deque<std::uint32_t> times_;
};

}  // namespace drav::platform
