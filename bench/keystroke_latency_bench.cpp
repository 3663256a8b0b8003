// Keystroke to glyph: a key pressed through xdotool into the focused window, then the screen
// read back until the window's pixels change, Drav beside xterm on one X server
// (bench/keystroke_latency.sh). Pixels that change by themselves (a blinking caret) are learnt
// before each key and left out.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/test_dirs.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Screen {
  Display* display = nullptr;
  Window root = 0;
  int x = 0, y = 0, width = 0, height = 0;

  std::vector<std::uint32_t> grab() const {
    std::vector<std::uint32_t> px;
    XImage* im = XGetImage(display, root, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!im) return px;
    px.resize(std::size_t(width) * std::size_t(height));
    for (int r = 0; r < height; ++r) {
      std::uint32_t* row = px.data() + std::size_t(r) * std::size_t(width);
      if (im->bits_per_pixel == 32) {
        std::memcpy(row, im->data + std::size_t(r) * std::size_t(im->bytes_per_line), std::size_t(width) * 4);
      } else {
        for (int c = 0; c < width; ++c) row[c] = std::uint32_t(XGetPixel(im, c, r));
      }
    }
    XDestroyImage(im);
    return px;
  }
};

// Pixels that change while nothing is typed.
std::vector<std::uint8_t> moving_pixels(const Screen& s, std::chrono::milliseconds span) {
  const auto base = s.grab();
  std::vector<std::uint8_t> mask(base.size(), 0);
  const auto end = Clock::now() + span;
  while (Clock::now() < end) {
    const auto now = s.grab();
    for (std::size_t i = 0; i < now.size() && i < base.size(); ++i)
      if (now[i] != base[i]) mask[i] = 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return mask;
}

std::size_t changed(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b,
                    const std::vector<std::uint8_t>& mask) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (!mask[i] && a[i] != b[i]) ++n;
  return n;
}

pid_t spawn(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  return pid;
}

// Measures `trials` keys into window `id`; prints one line for `name`.
int probe(const char* name, const char* id, int trials) {
  Screen s;
  s.display = XOpenDisplay(nullptr);
  if (!s.display) return 1;
  s.root = DefaultRootWindow(s.display);
  const Window w = Window(std::strtoul(id, nullptr, 0));
  XWindowAttributes attrs{};
  if (!XGetWindowAttributes(s.display, w, &attrs)) return 1;
  Window child = 0;
  XTranslateCoordinates(s.display, w, s.root, 0, 0, &s.x, &s.y, &child);
  s.width = attrs.width;
  s.height = attrs.height;
  // A first key finds where glyphs appear; the keys measured read only a band around it, so
  // each read of the screen is short.
  {
    const auto before = s.grab();
    const pid_t key = spawn({"xdotool", "key", "x"});
    if (key > 0) waitpid(key, nullptr, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const auto after = s.grab();
    int x0 = s.width, y0 = s.height, x1 = -1, y1 = -1;
    for (int r = 0; r < s.height; ++r)
      for (int c = 0; c < s.width; ++c) {
        const std::size_t i = std::size_t(r) * std::size_t(s.width) + std::size_t(c);
        if (i < before.size() && i < after.size() && before[i] != after[i]) {
          x0 = std::min(x0, c), y0 = std::min(y0, r), x1 = std::max(x1, c), y1 = std::max(y1, r);
        }
      }
    if (x1 >= 0) {
      const int left = std::max(0, x0 - 40), top = std::max(0, y0 - 8);
      const int right = std::min(s.width, x1 + 200), bottom = std::min(s.height, y1 + 8);
      s.x += left;
      s.y += top;
      s.width = right - left;
      s.height = bottom - top;
    }
  }
  std::vector<double> ms;
  double grab_ms = 0;
  int grabs = 0;
  for (int t = 0; t < trials; ++t) {
    const auto mask = moving_pixels(s, std::chrono::milliseconds(1300));
    const auto base = s.grab();
    const auto t0 = Clock::now();
    const pid_t key = spawn({"xdotool", "key", "x"});
    bool seen = false;
    while (Clock::now() - t0 < std::chrono::seconds(3)) {
      const auto g0 = Clock::now();
      const auto now = s.grab();
      grab_ms += std::chrono::duration<double, std::milli>(Clock::now() - g0).count();
      ++grabs;
      if (changed(base, now, mask) >= 6) {
        seen = true;
        break;
      }
    }
    const auto t1 = Clock::now();
    if (key > 0) waitpid(key, nullptr, 0);
    if (seen) ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  XCloseDisplay(s.display);
  if (ms.empty()) {
    std::printf("keystroke_latency %s: no glyph seen in %d keys\n", name, trials);
    return 1;
  }
  std::sort(ms.begin(), ms.end());
  std::printf(
      "keystroke_latency %s: median %.1f ms, min %.1f, max %.1f over %zu keys (%dx%d band read in %.1f ms each)\n",
      name, ms[ms.size() / 2], ms.front(), ms.back(), ms.size(), s.width, s.height, grabs ? grab_ms / grabs : 0.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--probe") == 0) return probe(argv[2], argv[3], std::atoi(argv[4]));
  if (std::system("for t in xvfb-run xterm xdotool openbox; do command -v $t || exit 1; done >/dev/null") != 0) {
    std::puts("keystroke_latency: xvfb-run, xterm, xdotool or openbox missing (scripts/install-deps installs them)");
    return 1;
  }
  const std::string cmd = "timeout 300 xvfb-run -a -s '-screen 0 1280x800x24' bash '" + std::string(DRAV_SOURCE_DIR) +
                          "/bench/keystroke_latency.sh' '" + std::string(DRAV_BINARY_DIR) + "/drav' '" +
                          std::filesystem::read_symlink("/proc/self/exe").string() + "'";
  const int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : 1;
}
