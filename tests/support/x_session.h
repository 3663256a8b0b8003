#pragma once
// An X server for one test: Xvfb on a free display from 200 + pid % 700, optionally openbox
// on it, and programs started in their own process groups, all killed at the end. A test that
// wants a window manager takes the ctest run's shared server instead (DRAV_X_DISPLAY_FILE,
// tests/support/x_displays.sh) when there is one, and leaves it as it found it.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace drav::test {

// Polls `done` every 20 ms until it holds or the deadline passes.
bool poll_until(const std::function<bool()>& done, std::chrono::milliseconds deadline = std::chrono::seconds(20));

// Runs a shell command and answers its standard output.
std::string command_output(const std::string& command);

struct WindowGeometry {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const WindowGeometry&) const = default;
};

class XSession {
 public:
  // Starts the server (and openbox with `with_window_manager`); check `ready()`.
  explicit XSession(bool with_window_manager, const std::string& screen = "1280x800x24");
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  bool ready() const { return ready_; }
  // Why the session is not ready.
  const std::string& problem() const { return problem_; }
  const std::string& display() const { return display_; }

  // Starts a program in its own process group with DISPLAY set; output goes to `log`.
  pid_t launch(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
               const std::filesystem::path& log);

  // The first window whose name matches the pattern, once it is mapped; a program starting on
  // a loaded machine can take most of a minute.
  std::optional<std::string> wait_for_window(const std::string& name_pattern,
                                             std::chrono::milliseconds deadline = std::chrono::seconds(90));
  std::optional<WindowGeometry> geometry(const std::string& window) const;
  // The window's _NET_WM_STATE and WM_STATE as xprop prints them.
  std::string window_state(const std::string& window) const;
  // The colour of one pixel of the window, as "#rrggbb".
  std::string pixel(const std::string& window, int x, int y) const;
  // xdotool with the given arguments.
  void xdotool(const std::string& args) const;

 private:
  bool start_server(const std::string& screen);
  bool take_shared(const std::string& screen);
  static void stop(pid_t& group);

  bool ready_ = false;
  bool shared_ = false;
  std::string problem_;
  std::string display_;
  pid_t server_ = -1;
  pid_t wm_ = -1;
  std::vector<pid_t> programs_;
};

}  // namespace drav::test
