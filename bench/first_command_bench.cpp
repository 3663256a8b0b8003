// Launch to the output of the first typed command: Drav (a first start with one shell pane),
// xterm and kitty started in turn on one private X server (FIRST_COMMAND_RUNS rounds, 7 by
// default), each also a second time with the GL
// driver's shader cache that the first start left, as every start after a user's first has
// it. As soon as the window is mapped the bench itself types a printf that paints a red band
// (XTest from this process, so no input tool's start is counted) and reads the screen until
// its red pixels appear.
#include <X11/XKBlib.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "target_line.h"
#include "window_peers.h"

namespace {

using namespace drav::bench;
using Clock = std::chrono::steady_clock;

// Only keys without shift on the server's default US map.
constexpr std::string_view kCommand = R"(printf '\e[31mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm\e[0m\n')";

using FakeKey = int (*)(Display*, unsigned, int, unsigned long);

// libXtst comes with xdotool; its headers are not needed for one call.
FakeKey load_fake_key() {
  void* lib = ::dlopen("libXtst.so.6", RTLD_NOW);
  return lib ? reinterpret_cast<FakeKey>(::dlsym(lib, "XTestFakeKeyEvent")) : nullptr;
}

// Keys of the server's default US map; the left shift key is held over a run of shifted
// ones, as a typist holds it over a capitalised word.
bool type_line(Display* d, FakeKey fake, std::string_view text) {
  const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
  bool held = false;
  auto tap = [&](KeySym sym) {
    const KeyCode code = XKeysymToKeycode(d, sym);
    if (code == 0) return false;
    const bool shifted = XkbKeycodeToKeysym(d, code, 0, 0) != sym;
    if (shifted != held) fake(d, shift, shifted, 0);
    held = shifted;
    fake(d, code, True, 0);
    fake(d, code, False, 0);
    return true;
  };
  for (char c : text)
    if (!tap(static_cast<KeySym>(static_cast<unsigned char>(c)))) return false;
  const bool ok = tap(XK_Return);
  XFlush(d);
  return ok;
}

// Reddish pixels: xterm's 205,0,0 and Drav's softer palette red alike.
int red_pixels(Display* d, const XWindowAttributes& a) {
  const int x = std::max(0, a.x), y = std::max(0, a.y);
  const int w = std::min(a.width, 1280 - x), h = std::min(a.height, 800 - y);
  if (w <= 0 || h <= 0) return 0;
  XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
  if (!img) return 0;
  int n = 0;
  for (int yy = 0; yy < h; ++yy)
    for (int xx = 0; xx < w; ++xx) {
      const unsigned long p = XGetPixel(img, xx, yy);
      const unsigned r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
      if (r >= 150 && r >= g + 60 && r >= b + 50) ++n;
    }
  XDestroyImage(img);
  return n;
}

// Children a program left behind (its shell's jobs) may still write in its home for a moment.
void remove_home(const fs::path& home) {
  for (int i = 0; i < 50; ++i) {
    std::error_code ec;
    fs::remove_all(home, ec);
    if (!ec) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

struct Run {
  std::optional<double> mapped_ms, output_ms;
};

Run launch_and_type(Display* d, FakeKey fake, const std::string& display, const Peer& peer, const fs::path& home,
                    const std::set<Window>& baseline) {
  Run run;
  // The last program's windows may outlive its process for a moment, and a new client's
  // window can take a gone one's id: start only once the screen holds none of them.
  std::set<Window> before = top_level_windows(d);
  for (int i = 0; i < 200 && before.size() > baseline.size(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    before = top_level_windows(d);
  }
  const auto t0 = Clock::now();
  // FIRST_COMMAND_LOG keeps the programs' own messages, for a look at where the time goes.
  const char* log = std::getenv("FIRST_COMMAND_LOG");
  const int err = log ? ::open(log, O_WRONLY | O_CREAT | O_APPEND, 0644) : -1;
  const pid_t pid = spawn_peer(peer.argv, home, display, err);
  if (err >= 0) ::close(err);
  auto ms_since = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); };
  const auto deadline = t0 + std::chrono::seconds(20);
  Window win = 0;
  XWindowAttributes attrs{};
  while (!win && Clock::now() < deadline) {
    for (Window w : top_level_windows(d)) {
      if (before.contains(w)) continue;
      XWindowAttributes a{};
      if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && a.width >= 200 && a.height >= 100) {
        win = w;
        attrs = a;
        break;
      }
    }
    if (!win) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (win) {
    run.mapped_ms = ms_since();
    const int base = red_pixels(d, attrs);
    XSetInputFocus(d, win, RevertToParent, CurrentTime);
    if (type_line(d, fake, kCommand)) {
      while (Clock::now() < deadline) {
        if (red_pixels(d, attrs) >= base + 200) {
          run.output_ms = ms_since();
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }
  PeerRunner::stop(pid);
  return run;
}

constexpr const char* kXtermGoal = "first_command <= 300 ms and <= 2x xterm";
constexpr const char* kKittyGoal = "first_command launch to typed output <= 0.35x kitty's";

}  // namespace

int main() {
  if (!have_program("Xvfb")) {
    report_all_missed({kXtermGoal, kKittyGoal}, "Xvfb missing (scripts/install-deps installs it)");
    return 1;
  }
  const FakeKey fake = load_fake_key();
  if (!fake) {
    report_all_missed({kXtermGoal, kKittyGoal}, "libXtst.so.6 missing (scripts/install-deps installs xdotool, which brings it)");
    return 1;
  }
  drav::test::XSession session(false, "1280x800x24");
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Display* d = session.ready() ? XOpenDisplay(session.display().c_str()) : nullptr;
  if (!d) {
    std::printf("first_command: no X server (%s)\n", session.problem().c_str());
    return 1;
  }
  // xterm is the target's comparator; kitty shows what the same GL driver costs another GL
  // program's first start. alacritty stays out: under this server its window echoes the typed
  // line but its shell never prints the command's output.
  std::vector<Peer> peers = window_peers();
  std::erase_if(peers, [](const Peer& p) { return p.name == "alacritty"; });
  const std::set<Window> baseline = top_level_windows(d);
  const int kRuns = std::getenv("FIRST_COMMAND_RUNS") ? std::atoi(std::getenv("FIRST_COMMAND_RUNS")) : 7;
  std::vector<std::vector<double>> output(peers.size()), mapped(peers.size()), cached(peers.size());
  std::vector<std::string> runs(peers.size()), cached_runs(peers.size());
  int failed = 0;
  // Alternating, so a slow moment of the machine falls on both.
  for (int i = 0; i < kRuns; ++i)
    for (std::size_t p = 0; p < peers.size(); ++p) {
      const fs::path home = fresh_home();
      const Run r = launch_and_type(d, fake, session.display(), peers[p], home, baseline);
      // Every start after a user's first finds the GL driver's shader cache of an earlier one;
      // the rest of the home is fresh again, so no restored output can pass for the command's.
      const fs::path again = fresh_home();
      std::error_code ec;
      fs::rename(home / ".cache", again / ".cache", ec);
      remove_home(home);
      const Run warm = launch_and_type(d, fake, session.display(), peers[p], again, baseline);
      remove_home(again);
      char buf[48];
      if (warm.output_ms) {
        cached[p].push_back(*warm.output_ms);
        std::snprintf(buf, sizeof buf, " %.0f", *warm.output_ms);
        cached_runs[p] += buf;
      } else {
        cached_runs[p] += " -";
        ++failed;
      }
      if (!r.output_ms) {
        runs[p] += " -";
        ++failed;
        continue;
      }
      output[p].push_back(*r.output_ms);
      mapped[p].push_back(*r.mapped_ms);
      std::snprintf(buf, sizeof buf, " %.0f", *r.output_ms);
      runs[p] += buf;
    }
  XCloseDisplay(d);
  for (std::size_t p = 0; p < peers.size(); ++p) {
    std::printf("first_command %-9s median %6.0f ms to output, %5.0f ms to map  (runs:%s ms)\n", peers[p].name.c_str(),
                median(output[p]), median(mapped[p]), runs[p].c_str());
    std::printf("first_command %-9s median %6.0f ms to output with an earlier start's shader cache  (runs:%s ms)\n",
                peers[p].name.c_str(), median(cached[p]), cached_runs[p].c_str());
  }
  const double drav_ms = median(output[0]);
  // A comparator's median to output, when it ran.
  auto median_of = [&](std::string_view name) -> std::optional<double> {
    for (std::size_t p = 0; p < peers.size(); ++p)
      if (peers[p].name == name && !output[p].empty()) return median(output[p]);
    return std::nullopt;
  };
  const auto xterm_ms = median_of("xterm");
  if (!xterm_ms) {
    report_without_peer(kXtermGoal, "xterm");
  } else {
    const bool met = failed == 0 && drav_ms <= 300 && drav_ms <= 2 * *xterm_ms;
    std::printf("first_command target <= 300 ms and <= 2x xterm (%.0f ms): %s\n", 2 * *xterm_ms, met ? "met" : "missed");
  }
  // Against the GL program on the same software driver, started the same way.
  const auto kitty_ms = median_of("kitty");
  if (!kitty_ms) {
    report_without_peer(kKittyGoal, "kitty");
  } else {
    char figures[96];
    std::snprintf(figures, sizeof figures, "%.0f ms beside kitty's %.0f ms, %.2fx", drav_ms, *kitty_ms,
                  *kitty_ms > 0 ? drav_ms / *kitty_ms : 0.0);
    report_target(kKittyGoal, failed == 0 && *kitty_ms > 0 && drav_ms <= 0.35 * *kitty_ms, figures);
  }
  return failed == 0 ? 0 : 1;
}
