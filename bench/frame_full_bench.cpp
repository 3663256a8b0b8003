// Whole headless frames (both halves of the frame loop and the render) on 20 tabs of 4 idle
// terminal panes, beside the toolkit's demo window frame.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "app/frame_loop.h"
#include "app/tab_ops.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::app;

App window_of(int tabs, int panes) {
  App app = App::make();
  for (int t = 1; t < tabs; ++t) add_tab(app, std::nullopt);
  for (std::size_t t = 0; t < app.tabs.size(); ++t) {
    app.active_tab = t;
    for (int p = 1; p < panes; ++p) split_focused_pane(app, p % 2 == 0);
  }
  app.active_tab = 0;
  return app;
}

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
}
BENCHMARK(BM_FullFrame_20x4)->Unit(benchmark::kMicrosecond);

void BM_DemoWindowFrame(benchmark::State& state) {
  drav::test::UiHarness ui;
  for (auto _ : state) ui.run_bare(1, [] { ImGui::ShowDemoWindow(); });
}
BENCHMARK(BM_DemoWindowFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
