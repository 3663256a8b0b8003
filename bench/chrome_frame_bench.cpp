// One headless frame of the window chrome (title bar with badge, dots and update pill, the
// central layout with sidebar, tools and a docked review, and the cloud jobs panel with 200
// jobs) beside the toolkit's demo window, both built and rendered in the same harness.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "app/central_layout.h"
#include "app/cloud_jobs.h"
#include "app/title_bar.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::app;

struct NoShell final : WindowShell {
  void start_move() override {}
  void begin_resize(ResizeDirection) override {}
  bool maximized_or_fullscreen() const override { return false; }
};

void BM_ChromeFrame(benchmark::State& state) {
  drav::test::UiHarness ui(drav::test::HarnessOptions{.width = 1280, .height = 800});
  NoShell shell;
  CloudJobsPanel panel;
  for (int i = 0; i < 200; ++i)
    panel.jobs.push_back({"job-" + std::to_string(i), i % 3 ? "running" : "queued", "Task number " + std::to_string(i),
                          "drav", ""});
  panel.last_fetch = 1;  // fresh: no fetch starts during the run
  const TitleBarFacts facts{.sidebar_open = true, .tools_open = true, .unread = 50, .update_available = true,
                            .open_cloud_jobs = 200, .cloud_jobs_open = true, .initials = "DR"};
  const CentralLayoutInputs in{.review = ReviewPlacement::docked, .review_width_ratio = 0.5f, .tools_panel_width = 300,
                               .use_vertical_tabs = true, .tools_panel_open = true};
  const auto frame = [&] {
    benchmark::DoNotOptimize(show_title_bar(facts, &shell));
    show_window_edges(&shell);
    benchmark::DoNotOptimize(layout_central_area(drav::ui::Rect{{0, 35}, {1280, 800}}, in));
    benchmark::DoNotOptimize(cloud_jobs_panel_step(panel, 2, {}));
  };
  // The same frame first, so every font size it asks for is baked before timing starts.
  ui.run_bare(3, frame);
  for (auto _ : state) ui.run_bare(1, frame);
}
BENCHMARK(BM_ChromeFrame)->Unit(benchmark::kMicrosecond);

void BM_DemoWindowFrame(benchmark::State& state) {
  drav::test::UiHarness ui(drav::test::HarnessOptions{.width = 1280, .height = 800});
  ui.run_bare(3, [] { ImGui::ShowDemoWindow(); });
  for (auto _ : state) ui.run_bare(1, [] { ImGui::ShowDemoWindow(); });
}
BENCHMARK(BM_DemoWindowFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
