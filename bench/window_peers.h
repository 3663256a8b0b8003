#pragma once
// Drav and the terminals it is compared with, started the same way on one private X server:
// the time from exec to the first drawn frame, read from the server's pixels, and the
// process's unique memory (USS) from /proc.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "median_time.h"
#include "support/test_dirs.h"
#include "support/x_session.h"

namespace drav::bench {

namespace fs = std::filesystem;

// Where a window's own content shows once drawn: a terminal's prompt in its top rows; Drav's
// pane prompt (the composer) in the bottom rows beside the sidebar, below the tab bar and the
// pane's other parts, which may be drawn first.
enum class ContentAt : std::uint8_t { TopRows, PanePrompt };

struct Peer {
  std::string name;
  std::vector<std::string> argv;
  ContentAt content = ContentAt::TopRows;
};

inline bool have_program(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Drav first (a first start with one shell pane), then the terminals that are installed.
inline std::vector<Peer> window_peers() {
  std::vector<Peer> out{{"drav", {std::string(DRAV_BINARY_DIR) + "/drav"}, ContentAt::PanePrompt}};
  if (have_program("xterm")) out.push_back({"xterm", {"xterm"}});
  if (have_program("alacritty")) out.push_back({"alacritty", {"alacritty"}});
  if (have_program("kitty")) out.push_back({"kitty", {"kitty"}});
  return out;
}

// A fresh home for each start: Drav's settings ask for the shell pane first, the terminals
// keep their defaults.
inline fs::path fresh_home() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "drav-peer-XXXXXX").string();
  const char* made = ::mkdtemp(tmpl.data());
  fs::path home = made ? made : "/tmp";
  fs::create_directories(home / ".drav");
  std::ofstream(home / ".drav" / "settings.json") << R"({"agent_first":false})";
  return home;
}

// Starts a program in its own process group on `display`, with `home` as its home and folder
// and nothing on its standard streams but `stderr_fd` (-1: nothing there either).
inline pid_t spawn_peer(const std::vector<std::string>& argv, const fs::path& home, const std::string& display,
                        int stderr_fd = -1) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::setpgid(0, 0);
  const int null = ::open("/dev/null", O_RDWR);
  ::dup2(null, 0);
  ::dup2(null, 1);
  ::dup2(stderr_fd >= 0 ? stderr_fd : null, 2);
  ::setenv("DISPLAY", display.c_str(), 1);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
  ::unsetenv("APPDATA");
  if (::chdir(home.c_str()) != 0) ::_exit(127);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  ::_exit(127);
}

// The root window's children.
inline std::set<Window> top_level_windows(Display* display) {
  std::set<Window> out;
  Window root_return = 0, parent = 0;
  Window* children = nullptr;
  unsigned n = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &n)) {
    for (unsigned i = 0; i < n; ++i) out.insert(children[i]);
    if (children) XFree(children);
  }
  return out;
}

struct Started {
  pid_t pid = -1;
  std::optional<double> first_frame_ms;
};

class PeerRunner {
 public:
  // With a window manager, as users run it; alone on its server, so no library pages are
  // shared with another program's and counted only half.
  explicit PeerRunner(bool with_window_manager = false) : session_(with_window_manager, "1280x800x24") {
    // A window can go between listing it and reading it; that is no reason to stop.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    if (session_.ready()) display_ = XOpenDisplay(session_.display().c_str());
  }
  ~PeerRunner() {
    if (display_) XCloseDisplay(display_);
  }
  bool ready() const { return display_ != nullptr; }
  const std::string& problem() const { return session_.problem(); }

  // Starts the program in its own process group and waits for its first frame with content: a
  // new top-level window whose content rows (see ContentAt) show more than one colour (the
  // server's root is black, a terminal's empty window one colour).
  Started start(const Peer& peer, const fs::path& home) {
    Started s;
    const std::set<Window> before = top_level_windows(display_);
    const auto t0 = std::chrono::steady_clock::now();
    s.pid = spawn_peer(peer.argv, home, session_.display());
    const auto deadline = t0 + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      for (Window w : top_level_windows(display_)) {
        if (before.contains(w) || !drawn(w, peer.content)) continue;
        s.first_frame_ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        return s;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return s;
  }

  static void stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(-pid, SIGTERM);
    for (int i = 0; i < 250; ++i) {
      if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }

 private:
  bool drawn(Window w, ContentAt content) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display_, w, &a) || a.map_state != IsViewable || a.width < 200 || a.height < 100)
      return false;
    int x = std::max(0, a.x), y = std::max(0, a.y);
    int right = std::min(a.x + a.width, 1280);
    if (content == ContentAt::PanePrompt) {
      // The composer's rows at the foot of the window, right of the sidebar.
      x = std::max(0, a.x + a.width / 4);
      y = std::max(0, a.y + a.height - 100);
    }
    const int width = right - x, height = std::min(60, 800 - y);
    if (width <= 0 || height <= 0) return false;
    XImage* img = XGetImage(display_, DefaultRootWindow(display_), x, y, unsigned(width), unsigned(height),
                            AllPlanes, ZPixmap);
    if (!img) return false;
    const unsigned long first = XGetPixel(img, 0, 0);
    bool more = false;
    for (int yy = 0; yy < height && !more; ++yy)
      for (int xx = 0; xx < width; ++xx)
        if (XGetPixel(img, xx, yy) != first) {
          more = true;
          break;
        }
    XDestroyImage(img);
    return more;
  }

  test::XSession session_;
  Display* display_ = nullptr;
};

// The sum of the smaps_rollup fields whose names start with `prefix`, in kB.
inline std::optional<long> rollup_kb(pid_t pid, const std::string& prefix) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  if (!in) return std::nullopt;
  long total = 0;
  bool any = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with(prefix)) continue;
    std::istringstream fields(line.substr(line.find(':') + 1));
    long kb = 0;
    if (fields >> kb) {
      total += kb;
      any = true;
    }
  }
  if (!any) return std::nullopt;
  return total;
}

// Private_Clean + Private_Dirty + Private_Hugetlb of the process, in kB.
inline std::optional<long> uss_kb(pid_t pid) { return rollup_kb(pid, "Private_"); }
// Proportional set size: shared pages counted by the share each process has of them.
inline std::optional<long> pss_kb(pid_t pid) { return rollup_kb(pid, "Pss:"); }


}  // namespace drav::bench
