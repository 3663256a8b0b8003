// Headless frames of the plan panel over a 500-block plan awaiting approval, in plan mode, with
// the orchestration card expanded: at rest, and with the base-model list (the whole catalogue)
// open; beside the toolkit's demo window on the same context.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <string>

#include "agent/agent_session.h"
#include "agent/state/model_catalogue.h"
#include "agent/ui/plan_panel/plan_panel.h"
#include "support/counted_new.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::agent;

std::string plan_text() {
  std::string s;
  for (int i = 0; i < 100; ++i) {
    s += "## Step " + std::to_string(i) + "\n\n";
    s += "Keep the **parser** spans and `tokens` in [order](https://x.example) for step " + std::to_string(i);
    s += ".\n\n";
    s += "- [ ] write the test\n- item with _emphasis_\n\n";
    s += "```sh\nmake check\n```\n\n";
  }
  return s;
}

void setup(AgentSession& s, bool list_open) {
  s.plan = SidePanelItem{"Release", plan_text(), "ship it", std::nullopt, false, 0};
  s.plan_mode = true;
  s.plan_panel.details_open = true;
  s.plan_panel.model_list_open = list_open;
}

void panel_frames(benchmark::State& state, bool list_open) {
  drav::test::UiHarness h;
  AgentSession s;
  setup(s, list_open);
  auto draw = [&] { draw_plan_panel(s, drav::ui::Rect{{600, 0}, {1200, 800}}); };
  h.run(6, draw);
  long allocations = 0;
  for (auto _ : state) h.run(1, [&] { allocations += drav::test::allocations_in(draw); });
  state.counters["allocations_per_frame"] = double(allocations) / double(state.iterations());
  state.counters["model_rows"] = double(MODEL_SPECS.size() + 1);
}

void BM_PlanPanelIdleFrame(benchmark::State& state) { panel_frames(state, false); }
BENCHMARK(BM_PlanPanelIdleFrame)->Unit(benchmark::kMillisecond);

void BM_PlanPanelModelListOpen(benchmark::State& state) { panel_frames(state, true); }
BENCHMARK(BM_PlanPanelModelListOpen)->Unit(benchmark::kMillisecond);

void BM_ToolkitDemoWindow(benchmark::State& state) {
  drav::test::UiHarness h;
  auto draw = [] { ImGui::ShowDemoWindow(); };
  h.run(6, draw);
  for (auto _ : state) h.run(1, draw);
}
BENCHMARK(BM_ToolkitDemoWindow)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
