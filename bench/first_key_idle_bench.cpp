// The first key after idle (bench/first_key_idle.sh): Drav opened, settled and focused, left
// alone for a minute, then keys typed into it through XTest and read back from the screen
// (bench/key_probe.h); xterm on the same server gets its first key after the same idle and the
// same keys after it. `--idle SECONDS` shortens the wait for trying; `make bench` runs 60.
// Goal: Drav's first key shows within 2 ms of the median of the keys after it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "key_probe.h"
#include "support/test_dirs.h"
#include "target_line.h"
#include "window_peers.h"

namespace {

using namespace drav::bench;

struct Target {
  std::string name;
  Window window = 0;
  ScreenPart s;
  std::optional<double> first;
  std::vector<double> next;
};

// Where the window's text meets its caret: the part of the window its caret blinks in, widened
// to where typed glyphs go; a caret that does not blink leaves the window's prompt row guess
// (`fallback_top` from the window's top, or from its foot when negative).
bool locate(Display* d, Target& t, int fallback_top) {
  t.s.display = d;
  t.s.root = DefaultRootWindow(d);
  XWindowAttributes attrs{};
  if (!XGetWindowAttributes(d, t.window, &attrs)) return false;
  Window child = 0;
  int wx = 0, wy = 0;
  XTranslateCoordinates(d, t.window, t.s.root, 0, 0, &wx, &wy, &child);
  // Only what the screen shows of the window can be read back.
  const int screen_w = DisplayWidth(d, DefaultScreen(d)), screen_h = DisplayHeight(d, DefaultScreen(d));
  t.s.x = std::max(0, wx), t.s.y = std::max(0, wy);
  t.s.width = std::min(wx + attrs.width, screen_w) - t.s.x;
  t.s.height = std::min(wy + attrs.height, screen_h) - t.s.y;
  if (t.s.width <= 0 || t.s.height <= 0) return false;
  const auto mask = moving_pixels(t.s, std::chrono::milliseconds(1500));
  int x0 = t.s.width, y0 = t.s.height, x1 = -1, y1 = -1;
  for (int r = 0; r < t.s.height; ++r)
    for (int c = 0; c < t.s.width; ++c)
      if (mask[std::size_t(r) * std::size_t(t.s.width) + std::size_t(c)])
        x0 = std::min(x0, c), y0 = std::min(y0, r), x1 = std::max(x1, c), y1 = std::max(y1, r);
  if (x1 < 0 || y1 - y0 > 60) {
    y0 = fallback_top >= 0 ? fallback_top : t.s.height + fallback_top;
    y1 = y0 + 24, x0 = 0, x1 = std::min(t.s.width, 400);
  }
  const int left = std::max(0, x0 - 40), top = std::max(0, y0 - 8);
  const int right = std::min(t.s.width, x1 + 200), bottom = std::min(t.s.height, y1 + 8);
  t.s.x += left, t.s.y += top, t.s.width = right - left, t.s.height = bottom - top;
  return true;
}

int probe(int idle_s, int keys, Target drav, Target xterm) {
  Display* d = XOpenDisplay(nullptr);
  int ev = 0, err = 0, major = 0, minor = 0;
  if (!d || !XTestQueryExtension(d, &ev, &err, &major, &minor)) {
    std::puts("first_key_idle: no X server with the XTest extension");
    return 1;
  }
  // Both located while their windows wait, Drav focused last, then neither is touched.
  activate(std::to_string(xterm.window).c_str());
  if (!locate(d, xterm, 2)) return 1;
  activate(std::to_string(drav.window).c_str());
  if (!locate(d, drav, -60)) return 1;
  std::this_thread::sleep_for(std::chrono::seconds(idle_s));
  drav.first = key_to_pixels(drav.s);
  activate(std::to_string(xterm.window).c_str());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  xterm.first = key_to_pixels(xterm.s);
  // The order flips each round, so neither window always goes first after a switch.
  Target* const order[2][2] = {{&xterm, &drav}, {&drav, &xterm}};
  for (int k = 0; k < keys; ++k)
    for (Target* t : order[k % 2]) {
      activate(std::to_string(t->window).c_str());
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (const auto ms = key_to_pixels(t->s)) t->next.push_back(*ms);
    }
  XCloseDisplay(d);
  char figures[160];
  const std::string goal = "first key after " + std::to_string(idle_s) + " s idle <= the next keys' median + 2 ms";
  for (Target* t : {&drav, &xterm}) {
    std::sort(t->next.begin(), t->next.end());
    if (!t->first || t->next.empty()) {
      std::printf("first_key_idle %s: no glyph seen (first key %s, %zu of %d later keys)\n", t->name.c_str(),
                  t->first ? "seen" : "not seen", t->next.size(), keys);
      if (t == &drav) report_target(goal, false, "no glyph seen");
      return 1;
    }
    std::printf("first_key_idle %s: first key after %d s idle %.1f ms; next %zu keys median %.1f ms, min %.1f, max %.1f\n",
                t->name.c_str(), idle_s, *t->first, t->next.size(), median(t->next), t->next.front(), t->next.back());
  }
  std::snprintf(figures, sizeof figures, "drav %.1f ms beside its next keys' median %.1f ms; xterm %.1f beside %.1f",
                *drav.first, median(drav.next), *xterm.first, median(xterm.next));
  return report_target(goal, *drav.first <= median(drav.next) + 2.0, figures) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // --first-key IDLE KEYS drav WINDOW xterm WINDOW: the probe, under the script's X server.
  if (argc == 8 && std::string_view(argv[1]) == "--first-key")
    return probe(std::atoi(argv[2]), std::atoi(argv[3]), Target{argv[4], Window(std::strtoul(argv[5], nullptr, 0)), {}, {}, {}},
                 Target{argv[6], Window(std::strtoul(argv[7], nullptr, 0)), {}, {}, {}});
  int idle = 60;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string_view(argv[i]) == "--idle") idle = std::max(1, std::atoi(argv[i + 1]));
  if (std::system("for t in xvfb-run xterm xdotool openbox; do command -v $t || exit 1; done >/dev/null") != 0) {
    std::puts("first_key_idle: xvfb-run, xterm, xdotool or openbox missing (scripts/install-deps installs them)");
    std::puts("target first key after idle <= the next keys' median + 2 ms: missed (no X server tools)");
    return 1;
  }
  const std::string cmd = "timeout 600 xvfb-run -a -s '-screen 0 1280x800x24 -noreset' bash '" + std::string(DRAV_SOURCE_DIR) +
                          "/bench/first_key_idle.sh' '" + std::string(DRAV_BINARY_DIR) + "/drav' '" +
                          std::filesystem::read_symlink("/proc/self/exe").string() + "' " + std::to_string(idle) + " 12";
  const int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : 1;
}
