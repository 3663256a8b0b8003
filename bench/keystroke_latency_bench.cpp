// Keystroke to glyph (bench/key_probe.h), Drav and xterm taking turns key by key on one X
// server with openbox (bench/keystroke_latency.sh), so both meet the same machine load.
// Goal: Drav's median within 3 ms of xterm's.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "key_probe.h"
#include "support/test_dirs.h"
#include "target_line.h"

namespace {

using namespace drav::bench;

struct Target {
  const char* name;
  const char* id;
  ScreenPart s;
  std::vector<double> ms;
};

// Finds the window and, with a first key, where its glyphs appear; the keys measured then read
// only a band around it, so each read of the screen is short.
bool locate(Display* d, Target& t) {
  t.s.display = d;
  t.s.root = DefaultRootWindow(d);
  const Window w = Window(std::strtoul(t.id, nullptr, 0));
  XWindowAttributes attrs{};
  if (!XGetWindowAttributes(d, w, &attrs)) return false;
  Window child = 0;
  XTranslateCoordinates(d, w, t.s.root, 0, 0, &t.s.x, &t.s.y, &child);
  t.s.width = attrs.width;
  t.s.height = attrs.height;
  activate(t.id);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto before = t.s.grab();
  press_x(d);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const auto after = t.s.grab();
  int x0 = t.s.width, y0 = t.s.height, x1 = -1, y1 = -1;
  for (int r = 0; r < t.s.height; ++r)
    for (int c = 0; c < t.s.width; ++c) {
      const std::size_t i = std::size_t(r) * std::size_t(t.s.width) + std::size_t(c);
      if (i < before.size() && i < after.size() && before[i] != after[i]) {
        x0 = std::min(x0, c), y0 = std::min(y0, r), x1 = std::max(x1, c), y1 = std::max(y1, r);
      }
    }
  if (x1 < 0) return true;
  const int left = std::max(0, x0 - 40), top = std::max(0, y0 - 8);
  const int right = std::min(t.s.width, x1 + 200), bottom = std::min(t.s.height, y1 + 8);
  t.s.x += left;
  t.s.y += top;
  t.s.width = right - left;
  t.s.height = bottom - top;
  return true;
}

// One key into the focused target: the time from the key's event to the glyph's pixels.
void measure_key(Target& t) {
  if (const auto ms = key_to_pixels(t.s)) t.ms.push_back(*ms);
}

// Keys into the windows in turn, `trials` each; prints a line per window and the goal's line.
int probe(std::vector<Target> targets, int trials) {
  Display* d = XOpenDisplay(nullptr);
  int ev = 0, err = 0, major = 0, minor = 0;
  if (!d || !XTestQueryExtension(d, &ev, &err, &major, &minor)) {
    std::puts("keystroke_latency: no X server with the XTest extension");
    return 1;
  }
  for (auto& t : targets)
    if (!locate(d, t)) {
      std::printf("keystroke_latency %s: window %s is gone\n", t.name, t.id);
      return 1;
    }
  for (int k = 0; k < trials; ++k)
    for (std::size_t i = 0; i < targets.size(); ++i) {
      // The order flips each round, so neither window always goes first after a switch.
      Target& t = targets[k % 2 ? targets.size() - 1 - i : i];
      activate(t.id);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      measure_key(t);
    }
  XCloseDisplay(d);
  std::vector<double> medians;
  for (auto& t : targets) {
    if (t.ms.empty()) {
      std::printf("keystroke_latency %s: no glyph seen in %d keys\n", t.name, trials);
      report_target("keystroke to glyph within 3 ms of xterm", false, std::string(t.name) + " showed no glyph");
      return 1;
    }
    std::sort(t.ms.begin(), t.ms.end());
    medians.push_back(t.ms[t.ms.size() / 2]);
    std::printf("keystroke_latency %s: median %.1f ms, min %.1f, max %.1f over %zu keys (%dx%d band)\n", t.name,
                medians.back(), t.ms.front(), t.ms.back(), t.ms.size(), t.s.width, t.s.height);
  }
  if (targets.size() == 2) {
    char figures[96];
    std::snprintf(figures, sizeof figures, "%s %.1f ms beside %s %.1f ms", targets[0].name, medians[0],
                  targets[1].name, medians[1]);
    report_target("keystroke to glyph within 3 ms of xterm", medians[0] - medians[1] <= 3.0, figures);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // --probe TRIALS NAME WINDOW [NAME WINDOW ...]
  if (argc >= 5 && argc % 2 == 1 && std::strcmp(argv[1], "--probe") == 0) {
    std::vector<Target> targets;
    for (int i = 3; i + 1 < argc; i += 2) targets.push_back(Target{argv[i], argv[i + 1], {}, {}});
    return probe(std::move(targets), std::atoi(argv[2]));
  }
  if (std::system("for t in xvfb-run xterm xdotool openbox; do command -v $t || exit 1; done >/dev/null") != 0) {
    std::puts("keystroke_latency: xvfb-run, xterm, xdotool or openbox missing (scripts/install-deps installs them)");
    report_without_peer("keystroke to glyph within 3 ms of xterm", "xterm");
    return 1;
  }
  const std::string cmd = "timeout 300 xvfb-run -a -s '-screen 0 1280x800x24 -noreset' bash '" + std::string(DRAV_SOURCE_DIR) +
                          "/bench/keystroke_latency.sh' '" + std::string(DRAV_BINARY_DIR) + "/drav' '" +
                          std::filesystem::read_symlink("/proc/self/exe").string() + "'";
  const int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : 1;
}
