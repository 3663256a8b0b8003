// Whole headless frames (both halves of the frame loop and the render) on 20 tabs of 4 idle
// terminal panes, beside the toolkit's demo window frame.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "app/window/frame_loop.h"
#include "app/tabs/tab_ops.h"
#include "startup/env_probe.h"
#include "support/app_window.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::app;

using drav::test::window_of;

void BM_FullFrame_20x4(benchmark::State& state) {
  drav::test::UiHarness ui;
  App app = window_of(20, 4);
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
  // The first frames bake the font sizes the panes ask for; measure the frames after.
  ui.run_bare(30, frame);
  for (auto _ : state) ui.run_bare(1, frame);
  // The panes' environment probe runs on a detached thread that uses the program's statics: a
  // return from main while it runs tears them down under it (the window itself ends with _Exit).
  if (!drav::app::testing::wait_env_probes(std::chrono::seconds(30))) state.SkipWithError("the environment probe did not end");
}
BENCHMARK(BM_FullFrame_20x4)->Unit(benchmark::kMicrosecond);

void BM_DemoWindowFrame(benchmark::State& state) {
  drav::test::UiHarness ui;
  for (auto _ : state) ui.run_bare(1, [] { ImGui::ShowDemoWindow(); });
}
BENCHMARK(BM_DemoWindowFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
