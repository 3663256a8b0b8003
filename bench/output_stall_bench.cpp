// The longest whole frame (poll, draw and toolkit render, headless) while a pane's command
// prints and finishes, for output that used to stall the window: one 1 MB line and 3 MB of
// binary noise, and 5 MB of lines, which fill the block past its 1 MB cap. Beside them the same
// frames for ordinary output (`seq 1 100000`) and for an idle pane, so the figures read
// against the frame the window draws anyway.
// Goal: no frame above 16 ms (one frame at 60 Hz) while output arrives or the block finishes.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/tabs/tab_ops.h"
#include "binary_noise.h"
#include "app/window/frame_loop.h"
#include "drav/ui/font_atlas.h"
#include "drav/shell/login_env.h"
#include "pane/run_command.h"
#include "support/app_window.h"
#include "support/ui_harness.h"
#include "target_line.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace drav::app;

struct BenchUi final : drav::pane::PaneUi {
  float terminal_char_width() const override { return 9.0f; }
  void request_repaint() override {}
  void request_repaint_after(std::chrono::milliseconds) override {}
};

const std::string& binary_file() {
  static const std::string path = [] {
    std::string p = (std::filesystem::temp_directory_path() / ("drav-stall-" + std::to_string(::getpid()))).string();
    drav::bench::write_binary_noise(p);
    std::atexit([] { std::filesystem::remove(binary_file()); });
    return p;
  }();
  return path;
}

// The longest frame of each output case, for the goal lines after the run.
std::vector<std::pair<std::string, double>>& longest_frames() {
  static std::vector<std::pair<std::string, double>> cases;
  return cases;
}

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

// Frames at 60 Hz from submitting `command` until its block has finished and 30 more frames
// drew the finished card; the command is empty for an idle pane (120 frames).
void run_frames(benchmark::State& state, const std::string& name, const std::string& command) {
  drav::shell::set_login_env_capture_step([] { return std::optional<drav::shell::EnvMap>(); });
  ::setenv("SHELL", "/bin/sh", 1);
  std::vector<double> frames_ms;
  double finish_frame_ms = 0;
  for (auto _ : state) {
    drav::test::UiHarness ui;
    App app = drav::test::window_of(1, 1);
    FrameInput input;
    std::optional<FrameEnv> env;
    ui.set_before_new_frame([&] {
      env.emplace(FrameEnv{input});
      frame_before_toolkit(app, *env);
      deliver_to_imgui(input);
    });
    auto frame = [&] {
      frame_after_toolkit(app, *env);
      input.begin_frame();
    };
    ui.run_bare(30, frame);  // fonts baked, layout settled
    drav::ui::set_background_font_builds(ui.context(), true);  // as the window does
    drav::pane::Pane* pane = focused_pane(app);
    BenchUi pane_ui;
    if (!command.empty()) {
      pane->interactive.reset();
      pane->agent.reset();
      drav::pane::run_pane_command(*pane, command, command, pane_ui);
    }
    int after = command.empty() ? 120 : 30;
    auto next = Clock::now();
    const auto give_up = next + std::chrono::seconds(60);
    while (after > 0 && Clock::now() < give_up) {
      const bool running = pane->session.has_value();
      const auto t0 = Clock::now();
      ui.run_bare(1, frame);
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      frames_ms.push_back(ms);
      if (running && !pane->session) finish_frame_ms = std::max(finish_frame_ms, ms);
      if (!pane->session) --after;
      next += std::chrono::microseconds(16'667);
      std::this_thread::sleep_until(next);
    }
    if (!command.empty() && (pane->session || pane->blocks.empty() || !pane->blocks.back().exit_code)) {
      state.SkipWithError("the command did not finish");
      return;
    }
  }
  if (!command.empty()) longest_frames().emplace_back(name, percentile(frames_ms, 1.0));
  state.counters["frame_max_ms"] = percentile(frames_ms, 1.0);
  state.counters["frame_p99_ms"] = percentile(frames_ms, 0.99);
  state.counters["frame_p50_ms"] = percentile(frames_ms, 0.50);
  state.counters["finish_frame_ms"] = finish_frame_ms;
  state.counters["frames"] = static_cast<double>(frames_ms.size());
}

void BM_OneMegabyteLine(benchmark::State& state) { run_frames(state, "OneMegabyteLine", "head -c 1000000 /dev/zero | tr '\\0' x"); }
BENCHMARK(BM_OneMegabyteLine)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ThreeMegabytesOfBinary(benchmark::State& state) { run_frames(state, "ThreeMegabytesOfBinary", "cat " + binary_file()); }
BENCHMARK(BM_ThreeMegabytesOfBinary)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_FiveMegabytesOfLinesPastTheCap(benchmark::State& state) {
  run_frames(state, "FiveMegabytesOfLinesPastTheCap", "yes 'a line of build output, src/module/file.cpp:120: compiling' | head -c 5000000");
}
BENCHMARK(BM_FiveMegabytesOfLinesPastTheCap)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_OrdinaryOutputSeq(benchmark::State& state) { run_frames(state, "OrdinaryOutputSeq", "seq 1 100000"); }
BENCHMARK(BM_OrdinaryOutputSeq)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_IdlePane(benchmark::State& state) { run_frames(state, "IdlePane", ""); }
BENCHMARK(BM_IdlePane)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bool met = true;
  for (const auto& [name, ms] : longest_frames()) {
    char figures[64];
    std::snprintf(figures, sizeof figures, "longest frame %.1f ms", ms);
    met &= drav::bench::report_target(name + " frames <= 16 ms", ms <= 16.0, figures);
  }
  return met ? 0 : 1;
}
