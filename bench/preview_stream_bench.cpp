// The live preview's stream against real chromium: frames a second of an animated page at
// 800 x 600 over 10 s, the time from a click to the first frame that shows its effect, and the
// CPU that Drav and the browser use once the screencast has stopped; beside it the frame rate of
// chrome-remote-interface's own screencast of the same page in a browser of its own.
// DRAV_BROWSER defaults to tests/support/chromium-wrapper.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "live_preview/mod.h"
#include "support/loopback_server.h"
#include "support/test_dirs.h"
#include "support/x_session.h"

namespace {

namespace lp = drav::live_preview;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kWidth = 800;
constexpr std::uint32_t kHeight = 600;
constexpr int kSeconds = 10;

// A button at the top left that turns red and blue in turn, and a square that never stops
// turning, so the browser always has a new picture to send.
constexpr const char* kPage =
    "<html><head><style>@keyframes spin{from{transform:rotate(0)}to{transform:rotate(360deg)}}</style></head>"
    "<body style='margin:0;background:#fff'>"
    "<button id=b style='position:absolute;left:0;top:0;width:200px;height:100px;border:0;"
    "background:rgb(0,0,255)' onclick=\"this.style.background=this.dataset.red?'rgb(0,0,255)':'rgb(255,0,0)';"
    "this.dataset.red=this.dataset.red?'':'1'\"></button>"
    "<div style='position:absolute;left:300px;top:200px;width:200px;height:200px;background:#3a6;"
    "animation:spin 1s linear infinite'></div></body></html>";

void use_test_browser() {
  ::setenv("DRAV_BROWSER", (std::string(DRAV_SOURCE_DIR) + "/tests/support/chromium-wrapper").c_str(), 0);
}

drav::test::LoopbackServer& page_server() {
  static drav::test::LoopbackServer* server = [] {
    auto* s = new drav::test::LoopbackServer();
    s->routes().Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content(kPage, "text/html"); });
    s->start();
    return s;
  }();
  return *server;
}

// Woken as the Preview tab wakes it, every 16 ms, with every event taken as it comes (not only
// the newest frame of a poll, so that each delivered frame counts).
template <typename OnFrame>
bool pump(lp::LivePreview& live, Clock::duration length, bool wake, OnFrame&& on_frame) {
  const auto end = Clock::now() + length;
  while (Clock::now() < end) {
    if (wake) live.wake();
    while (auto e = live.events().try_recv()) {
      if (auto* f = std::get_if<lp::event::Frame>(&*e)) {
        if (on_frame(f->image)) return true;
      } else if (std::holds_alternative<lp::event::CouldNotStart>(*e) || std::holds_alternative<lp::event::Stopped>(*e)) {
        return false;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  return false;
}

// The red or blue of the button in a frame, or 0.
int button_colour(const lp::PreviewImage& img) {
  const std::size_t i = (std::size_t(50) * img.width + 100) * 4;
  if (img.rgba.size() < i + 4) return 0;
  const int r = img.rgba[i], b = img.rgba[i + 2];
  if (r > 200 && b < 60) return 1;
  if (b > 200 && r < 60) return 2;
  return 0;
}

double process_cpu_seconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of every process that descends from this one (the browser and its helpers).
double descendants_cpu_seconds() {
  std::vector<std::pair<int, int>> links;  // pid, parent
  std::vector<std::pair<int, double>> cpu;
  const double tick = double(::sysconf(_SC_CLK_TCK));
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::ifstream in(e.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    std::string state;
    long long ppid = 0, skip = 0, ut = 0, st = 0;
    rest >> state >> ppid;
    for (int k = 0; k < 9; ++k) rest >> skip;
    rest >> ut >> st;
    links.emplace_back(std::stoi(name), int(ppid));
    cpu.emplace_back(std::stoi(name), double(ut + st) / tick);
  }
  std::vector<int> tree{int(::getpid())};
  for (std::size_t k = 0; k < tree.size(); ++k)
    for (const auto& [pid, parent] : links)
      if (parent == tree[k]) tree.push_back(pid);
  double sum = 0;
  for (const auto& [pid, s] : cpu)
    if (pid != int(::getpid()) && std::find(tree.begin(), tree.end(), pid) != tree.end()) sum += s;
  return sum;
}

void BM_PreviewStream(benchmark::State& state) {
  use_test_browser();
  const std::string url = page_server().url("/");
  for (auto _ : state) {
    lp::LivePreview live = lp::spawn_live_preview_thread([] {}, url, lp::PreviewSize{kWidth, kHeight, 1.0f});
    // The page is up once a frame shows the button.
    if (!pump(live, std::chrono::seconds(60), true, [](const lp::PreviewImage& img) { return button_colour(img) == 2; })) {
      state.SkipWithError("no frame of the page came");
      return;
    }
    pump(live, std::chrono::seconds(1), true, [](const lp::PreviewImage&) { return false; });
    std::uint64_t frames = 0;
    const auto start = Clock::now();
    pump(live, std::chrono::seconds(kSeconds), true, [&](const lp::PreviewImage&) {
      ++frames;
      return false;
    });
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["fps"] = double(frames) / elapsed;

    // Clicks 400 ms apart, each timed until a frame shows the button's new colour.
    std::vector<double> latencies;
    int want = 1;
    for (int k = 0; k < 20; ++k) {
      const auto sent = Clock::now();
      live.send(lp::command::Input{lp::input::MouseMove{false, 100, 50}});
      live.send(lp::command::Input{lp::input::MouseButton{0, true, 100, 50, 1, 0}});
      live.send(lp::command::Input{lp::input::MouseButton{0, false, 100, 50, 1, 0}});
      if (pump(live, std::chrono::seconds(5), true, [&](const lp::PreviewImage& img) { return button_colour(img) == want; }))
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
      want = want == 1 ? 2 : 1;
      pump(live, std::chrono::milliseconds(400), true, [](const lp::PreviewImage&) { return false; });
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["clicks_seen"] = double(latencies.size());
    state.counters["click_p50_ms"] = latencies.empty() ? -1 : latencies[latencies.size() / 2];

    // Not woken any more: the session stops its screencast after its idle time.
    pump(live, std::chrono::seconds(3), false, [](const lp::PreviewImage&) { return false; });
    const double ours = process_cpu_seconds(), theirs = descendants_cpu_seconds();
    const auto idle_start = Clock::now();
    pump(live, std::chrono::seconds(5), false, [](const lp::PreviewImage&) { return false; });
    const double idle = std::chrono::duration<double>(Clock::now() - idle_start).count();
    state.counters["idle_cpu_pct"] = 100 * (process_cpu_seconds() - ours) / idle;
    state.counters["browser_idle_cpu_pct"] = 100 * (descendants_cpu_seconds() - theirs) / idle;
  }
}
BENCHMARK(BM_PreviewStream)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ChromeRemoteInterfaceScreencast(benchmark::State& state) {
  use_test_browser();
  const std::string url = page_server().url("/");
  for (auto _ : state) {
    auto browser = lp::launch_preview_browser(lp::PreviewSize{kWidth, kHeight, 1.0f});
    if (!browser) {
      state.SkipWithError(browser.error().message.c_str());
      return;
    }
    // ws://127.0.0.1:PORT/devtools/browser/...
    const std::string& ws = browser->ws_url;
    const auto colon = ws.find(':', 5);
    const std::string port = ws.substr(colon + 1, ws.find('/', colon) - colon - 1);
    const std::string out = drav::test::command_output(
        "node '" + std::string(DRAV_SOURCE_DIR) + "/tests/peers/cri_screencast.js' " + port + " '" + url + "' " +
        std::to_string(kWidth) + " " + std::to_string(kHeight) + " " + std::to_string(kSeconds) + " 2>&1");
    const auto at = out.find("fps=");
    if (at == std::string::npos) {
      state.SkipWithError(out.c_str());
      return;
    }
    state.counters["fps"] = std::strtod(out.c_str() + at + 4, nullptr);
    browser->drop();
  }
}
BENCHMARK(BM_ChromeRemoteInterfaceScreencast)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
