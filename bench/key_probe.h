#pragma once
// Keys pressed through the XTest extension into the focused window and the screen read back
// until the window's pixels change: the key goes from this process, so no input tool's start
// is counted. Pixels that change by themselves (a blinking caret) are learnt before each key
// and left out.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace drav::bench {

using Clock = std::chrono::steady_clock;

struct ScreenPart {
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
inline std::vector<std::uint8_t> moving_pixels(const ScreenPart& s, std::chrono::milliseconds span) {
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

inline std::size_t changed(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b,
                    const std::vector<std::uint8_t>& mask) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (!mask[i] && a[i] != b[i]) ++n;
  return n;
}

inline pid_t spawn(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  return pid;
}

inline void press_x(Display* d) {
  const KeyCode code = XKeysymToKeycode(d, XK_x);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  XFlush(d);
}

inline void activate(const char* id) {
  const pid_t p = spawn({"xdotool", "windowactivate", "--sync", id});
  if (p > 0) waitpid(p, nullptr, 0);
}

// One key into the focused window: the time from the key's event to `enough` changed pixels of
// the screen part `s` reads, leaving out those that changed in the second before; none when
// nothing changed within 3 s.
inline std::optional<double> key_to_pixels(const ScreenPart& s, std::size_t enough = 6) {
  const auto mask = moving_pixels(s, std::chrono::milliseconds(1000));
  const auto base = s.grab();
  const auto t0 = Clock::now();
  press_x(s.display);
  while (Clock::now() - t0 < std::chrono::seconds(3))
    if (changed(base, s.grab(), mask) >= enough)
      return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  return std::nullopt;
}

}  // namespace drav::bench
