// The review panel in the real window: Ctrl+Shift+= pressed through the XTest extension into
// Drav's shell pane in a repository of 5,000 added diff lines (bench/review_window.sh), then the
// screen read back until the panel's header, its rows' tint and their syntax colours show, and
// Drav's own frame log (DRAV_FRAME_LOG) read for the frames drawn on the way. A fresh Drav per
// trial, so each opening meets fonts and code not yet used.
// Goals: the first frame within 16 ms of the key, every frame up to the coloured rows within
// 16 ms, and coloured rows within 150 ms of the key.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_dirs.h"
#include "target_line.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kFirstFrameGoal = "review panel in the real window: first frame within 16 ms of the key";
constexpr const char* kFramesGoal = "review panel in the real window: every frame up to the coloured rows within 16 ms";
constexpr const char* kColouredGoal =
    "review panel in the real window: coloured rows within 150 ms of the key for 5,000 diff lines";
constexpr int kTrials = 5;

// Window geometry as the panel draws it: the title bar's height, the header's caption strip,
// and where the cards' rows start below the header.
constexpr int kTitleBar = 35;
constexpr int kCaptionTop = 40, kCaptionBottom = 72;
constexpr int kBodyTop = kTitleBar + 81 + 4;

// The dark theme's added-row tint.
constexpr std::uint32_t kAddedRow = 0x0e2b1c;

double ms_since(Clock::time_point t0, Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(t - t0).count();
}

struct Region {
  Display* display = nullptr;
  int x = 0, y = 0, width = 0, height = 0;  // on the root window
  int window_x = 0;                         // where the region starts in the window
  int window_y = kTitleBar;
};

// One read of the panel's half of the window, reduced to what the probe looks for.
struct Sample {
  Clock::time_point at;
  int caption_lit = 0;                  // bright pixels of the header's caption strip
  int added_tint = 0;                   // pixels of the added rows' tint
  std::vector<std::uint16_t> saturated;  // per column below the header: strongly coloured pixels
};

std::uint32_t pixel_at(const XImage* im, int c, int r) {
  if (im->bits_per_pixel == 32)
    return *reinterpret_cast<const std::uint32_t*>(im->data + std::size_t(r) * std::size_t(im->bytes_per_line) +
                                                   std::size_t(c) * 4) &
           0xffffffu;
  return std::uint32_t(XGetPixel(const_cast<XImage*>(im), c, r)) & 0xffffffu;
}

std::optional<Sample> sample(const Region& g, std::vector<std::uint32_t>* keep = nullptr) {
  XImage* im = XGetImage(g.display, DefaultRootWindow(g.display), g.x, g.y, unsigned(g.width), unsigned(g.height),
                         AllPlanes, ZPixmap);
  Sample s;
  s.at = Clock::now();
  if (!im) return std::nullopt;
  s.saturated.assign(std::size_t(g.width), 0);
  if (keep) keep->resize(std::size_t(g.width) * std::size_t(g.height));
  for (int r = 0; r < g.height; ++r) {
    const int wy = r + g.window_y;  // window row
    for (int c = 0; c < g.width; ++c) {
      const std::uint32_t p = pixel_at(im, c, r);
      if (keep) (*keep)[std::size_t(r) * std::size_t(g.width) + std::size_t(c)] = p;
      const int red = int(p >> 16) & 255, green = int(p >> 8) & 255, blue = int(p) & 255;
      const int hi = std::max({red, green, blue}), lo = std::min({red, green, blue});
      if (wy >= kCaptionTop && wy < kCaptionBottom && hi > 90) ++s.caption_lit;
      if (p == kAddedRow) ++s.added_tint;
      if (wy >= kBodyTop && hi - lo > 70) ++s.saturated[std::size_t(c)];
    }
  }
  XDestroyImage(im);
  return s;
}

void press_review_chord(Display* d) {
  const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L), shift = XKeysymToKeycode(d, XK_Shift_L),
                equal = XKeysymToKeycode(d, XK_equal);
  XTestFakeKeyEvent(d, ctrl, True, CurrentTime);
  XTestFakeKeyEvent(d, shift, True, CurrentTime);
  XTestFakeKeyEvent(d, equal, True, CurrentTime);
  XTestFakeKeyEvent(d, equal, False, CurrentTime);
  XTestFakeKeyEvent(d, shift, False, CurrentTime);
  XTestFakeKeyEvent(d, ctrl, False, CurrentTime);
  XFlush(d);
}

void activate(const char* id) {
  const std::string cmd = std::string("xdotool windowactivate --sync ") + id + " >/dev/null 2>&1";
  (void)std::system(cmd.c_str());
}

struct Frame {
  double began = 0, ended = 0;  // ms after the key
};

// The frame log's lines that began at or after the key.
std::vector<Frame> frames_after(const std::string& log, Clock::time_point t0) {
  std::vector<Frame> out;
  std::ifstream in(log);
  const long long key_us =
      std::chrono::duration_cast<std::chrono::microseconds>(t0.time_since_epoch()).count();
  long long b = 0, e = 0;
  int presented = 0;
  while (in >> b >> e >> presented)
    if (b >= key_us) out.push_back({double(b - key_us) / 1000.0, double(e - key_us) / 1000.0});
  return out;
}

// One opening of the panel; prints the trial's line for a person and one for --report.
int probe(const char* window_id, const std::string& log, int trial) {
  Display* d = XOpenDisplay(nullptr);
  int ev = 0, err = 0, major = 0, minor = 0;
  if (!d || !XTestQueryExtension(d, &ev, &err, &major, &minor)) {
    std::puts("review_window: no X server with the XTest extension");
    return 1;
  }
  const Window w = Window(std::strtoul(window_id, nullptr, 0));
  XWindowAttributes attrs{};
  if (!XGetWindowAttributes(d, w, &attrs)) {
    std::printf("review_window: window %s is gone\n", window_id);
    return 1;
  }
  Region g;
  g.display = d;
  Window child = 0;
  int wx = 0, wy = 0;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &wx, &wy, &child);
  g.window_x = attrs.width / 2;
  g.x = wx + g.window_x;
  g.y = wy + kTitleBar;
  g.width = attrs.width - g.window_x;
  g.height = attrs.height - kTitleBar;
  activate(window_id);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto before = sample(g);
  if (!before || before->caption_lit > 0 || before->added_tint > 0) {
    std::puts("review_window: the panel's half of the window is not the empty terminal before the key");
    return 1;
  }
  // Until the header shows, only its caption strip is read: a read of the whole half takes
  // milliseconds of its own, which would be counted against the first frame.
  Region caption = g;
  caption.window_y = kCaptionTop;
  caption.y = wy + kCaptionTop;
  caption.height = kCaptionBottom - kCaptionTop;
  bool header_seen = false;
  std::vector<Sample> samples;
  samples.reserve(4000);
  const Clock::time_point t0 = Clock::now();
  press_review_chord(d);
  // When the coloured pixels last changed.
  Clock::time_point changed_at = t0;
  int last_saturated = -1;
  while (Clock::now() - t0 < std::chrono::seconds(5)) {
    if (!header_seen) {
      auto s = sample(caption);
      if (!s) break;
      header_seen = s->caption_lit > 40;
      samples.push_back(std::move(*s));
      if (!header_seen) std::this_thread::sleep_for(std::chrono::microseconds(500));
      continue;
    }
    auto s = sample(g);
    if (!s) break;
    int sat = 0;
    for (auto v : s->saturated) sat += v;
    // Done once the coloured pixels have held still for half a second.
    if (sat != last_saturated) changed_at = s->at;
    last_saturated = sat;
    samples.push_back(std::move(*s));
    if (sat > 0 && Clock::now() - changed_at > std::chrono::milliseconds(500)) break;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  std::vector<std::uint32_t> last;
  (void)sample(g, &last);
  XCloseDisplay(d);
  // A picture of the settled panel for a look by eye, when SHOT_DIR names a folder for it.
  if (const char* dir = std::getenv("SHOT_DIR"); dir && !last.empty()) {
    std::ofstream shot(std::string(dir) + "/review-window-" + std::to_string(trial) + ".ppm", std::ios::binary);
    shot << "P6\n" << g.width << ' ' << g.height << "\n255\n";
    for (const std::uint32_t px : last) shot.put(char(px >> 16)).put(char(px >> 8)).put(char(px));
  }
  // The panel's left edge, from the settled picture: its border line, the first pixel off the
  // panel's fill read from the right, just under the title bar where the header draws nothing.
  const std::size_t edge_row = 2 * std::size_t(g.width);
  int left = g.width - 5;
  if (!last.empty()) {
    const std::uint32_t fill = last[edge_row + std::size_t(left)];
    while (left > 0 && last[edge_row + std::size_t(left - 1)] == fill) --left;
  }
  // The code column of the cards: past the gutter, short of the change counts at the right.
  const int code_from = left + 72, code_to = g.width - 80;
  auto coloured = [&](const Sample& s) {
    int n = 0;
    for (int c = std::max(code_from, 0); c < code_to; ++c) n += s.saturated[std::size_t(c)];
    return n;
  };
  const int final_coloured = samples.empty() ? 0 : coloured(samples.back());
  double first = -1, plain = -1, painted = -1;
  for (const auto& s : samples) {
    const double t = ms_since(t0, s.at);
    if (first < 0 && s.caption_lit > 40) first = t;
    if (plain < 0 && s.added_tint > 100) plain = t;
    if (painted < 0 && final_coloured > 40 && coloured(s) * 2 >= final_coloured) painted = t;
  }
  // Frames from the key until the coloured rows were seen (all of them when they never were).
  const auto frames = frames_after(log, t0);
  double longest = 0;
  int over = 0, counted = 0;
  for (const auto& f : frames) {
    if (painted >= 0 && f.began > painted) break;
    const double took = f.ended - f.began;
    longest = std::max(longest, took);
    over += took > 16.0;
    ++counted;
  }
  std::fprintf(stderr,
               "review_window trial %d: header seen %.1f ms, plain rows %.1f ms, coloured rows %.1f ms after the key; "
               "%d frames on the way, longest %.1f ms, %d over 16 ms\n",
               trial, first, plain, painted, counted, longest, over);
  std::printf("R %d %.3f %.3f %.3f %.3f %d %d\n", trial, first, plain, painted, longest, over, counted);
  return counted > 0 ? 0 : 1;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

int report(const std::string& results) {
  std::ifstream in(results);
  std::vector<double> first, plain, painted, longest;
  int trials = 0, incomplete = 0, over = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    std::string tag;
    int trial = 0, o = 0, n = 0;
    double a = 0, b = 0, c = 0, l = 0;
    if (!(f >> tag >> trial >> a >> b >> c >> l >> o >> n) || tag != "R") continue;
    ++trials;
    if (a < 0 || b < 0 || c < 0) ++incomplete;
    first.push_back(a < 0 ? 1e9 : a);
    plain.push_back(b < 0 ? 1e9 : b);
    painted.push_back(c < 0 ? 1e9 : c);
    longest.push_back(l);
    over += o;
  }
  if (trials == 0) {
    std::puts("review_window: no trial measured");
    return 1;
  }
  const double worst = *std::max_element(longest.begin(), longest.end());
  std::printf("review_window: median of %d trials: header seen %.1f ms, plain rows %.1f ms, coloured rows %.1f ms "
              "after the key; longest frame %.1f ms (worst trial %.1f ms, %d frames over 16 ms in all trials)\n",
              trials, median(first), median(plain), median(painted), median(longest), worst, over);
  char figures[160];
  std::snprintf(figures, sizeof figures, "median %.1f ms over %d trials%s", median(first), trials,
                incomplete ? ", some trials never showed the panel" : "");
  drav::bench::report_target(kFirstFrameGoal, incomplete == 0 && median(first) <= 16.0, figures);
  std::snprintf(figures, sizeof figures, "longest frame median %.1f ms, worst %.1f ms over %d trials", median(longest),
                worst, trials);
  drav::bench::report_target(kFramesGoal, incomplete == 0 && median(longest) <= 16.0, figures);
  std::snprintf(figures, sizeof figures, "median %.1f ms over %d trials, plain rows at %.1f ms", median(painted),
                trials, median(plain));
  drav::bench::report_target(kColouredGoal, incomplete == 0 && median(painted) <= 150.0, figures);
  return incomplete == 0 ? 0 : 1;
}

// Every goal missed, for a run that never got to measure (a peer that did not start).
int all_missed(const std::string& why) {
  drav::bench::report_target(kFirstFrameGoal, false, why);
  drav::bench::report_target(kFramesGoal, false, why);
  drav::bench::report_target(kColouredGoal, false, why);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--probe") == 0) return probe(argv[2], argv[3], std::atoi(argv[4]));
  if (argc == 3 && std::strcmp(argv[1], "--report") == 0) return report(argv[2]);
  if (std::system("for t in xvfb-run Xvfb xdotool xprop openbox git; do command -v $t || exit 1; done >/dev/null") != 0)
    return all_missed("xvfb-run, Xvfb, xdotool, xprop, openbox or git missing (scripts/install-deps installs them)");
  const std::string cmd = "timeout 600 xvfb-run -a -s '-screen 0 1280x800x24 -noreset' bash '" + std::string(DRAV_SOURCE_DIR) +
                          "/bench/review_window.sh' '" + std::string(DRAV_BINARY_DIR) + "/drav' '" +
                          std::filesystem::read_symlink("/proc/self/exe").string() + "' " + std::to_string(kTrials) +
                          " 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return all_missed("could not start the script");
  std::string out, last_line;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, p)) {
    std::fputs(buf, stdout);
    std::fflush(stdout);
    out += buf;
    if (std::strlen(buf) > 1) last_line = buf;
  }
  const int rc = ::pclose(p);
  // A run that stopped before its report (no X server, no git, no window) says why, as missed.
  if (out.find("target ") == std::string::npos) {
    while (!last_line.empty() && (last_line.back() == '\n' || last_line.back() == '\r')) last_line.pop_back();
    return all_missed(last_line.empty() ? "the X server or the script did not start" : last_line);
  }
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : 1;
}
