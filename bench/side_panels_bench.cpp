// One frame of the side panels in the headless harness: 20 visible tabs of 4 panes with the
// sidebar on (80 rows), a strip for 3 orchestrators of 10 workers, and the runs dashboard over
// 5,000 saved conversations; beside the toolkit's demo window. Also the row filter over
// 10,000 rows beside a plain byte search of the same joined texts.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "app/sidebar/fleet.h"
#include "app/sidebar/vertical_tabs.h"
#include "drav/core/unicode.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::app;

// Builds the model the panel benchmark draws. Each tab starts with one pane and is split three
// times, so 20 tabs hold 80 panes. Pane ids come from the app's own counter, which keeps them
// distinct across tabs.
App big_app() {
  App app;
  for (int t = 0; t < 20; ++t) {
    Tab tab = make_tab(drav::pane::new_pane(app.take_pane_id()));
    // s % 2 alternates the split direction (0, 1, 0), so a tab's tree mixes both kinds instead of
    // being one flat row.
    for (int s = 0; s < 3; ++s) split_pane_in_tree(tab.root, tab.focused, s % 2, app.take_pane_id());
    int k = 0;
    for_each_pane(tab.root, [&](Pane& p) {
      p.cwd = "/home/dev/src/project-" + std::to_string(t);
      p.context.git_branch = "feature/branch-" + std::to_string(t);
      // k restarts for each tab, so the first and third panes visited get a session: two per tab,
      // 40 in all. The panel therefore has rows both with and without an agent to draw.
      if (k++ % 2 == 0) {
        p.agent = drav::agent::AgentSession::make(p.cwd, std::nullopt, p.id);
        p.agent->conversation_title = "Conversation about part " + std::to_string(p.id);
        p.agent->turn_running = p.id % 3 == 0;
      }
    });
    app.tabs.push_back(std::move(tab));
  }
  // Three orchestrators of ten workers each, in the first three tabs.
  for (int o = 0; o < 3; ++o) {
    Pane* lead = find_pane(app.tabs[std::size_t(o)].root, app.tabs[std::size_t(o)].focused);
    // The focused pane can be one that the alternating rule above left without a session, and the
    // workers need one to hang on.
    if (!lead->agent) lead->agent = drav::agent::AgentSession::make(lead->cwd, std::nullopt, lead->id);
    for (int w = 0; w < 10; ++w) {
      drav::agent::OrchestrationWorker wk;
      wk.name = "worker-" + std::to_string(o) + "-" + std::to_string(w);
      // Gives worker ids 1000 to 1029, with no overlap between orchestrators: orchestrator 2,
      // worker 9 gets 1000 + 29 = 1029.
      wk.pane_id = 1000 + std::uint64_t(o * 10 + w);
      // Cycles through the states 0 to 3, so ten workers cover all four; states 0 and 1 occur
      // three times, 2 and 3 twice.
      wk.state = std::uint8_t(w % 4);
      wk.tokens = std::uint64_t(w) * 1500;
      lead->agent->workers.push_back(wk);
    }
  }
  return app;
}

// Makes n entries in newest-first order, each one minute older than the one before. With 5,000
// entries the ages reach back 4,999 minutes, about three and a half days, and the 50 folders get
// 100 entries each.
std::vector<ConversationListEntry> saved_list(int n) {
  std::vector<ConversationListEntry> v;
  const auto now = std::chrono::system_clock::now();
  for (int i = 0; i < n; ++i) {
    ConversationListEntry e;
    e.id = "conv-" + std::to_string(i);
    e.title = "Saved conversation number " + std::to_string(i) + " about the Parser";
    e.source = ConversationSource(i % 4);
    e.folder = "/home/dev/src/p" + std::to_string(i % 50);
    e.model = "fast-model";
    e.turns = std::uint32_t(i % 7);
    e.tokens = std::uint32_t(i * 13);
    e.run_time_ms = std::uint64_t(i) * 1000;
    e.updated = now - std::chrono::minutes(i);
    v.push_back(std::move(e));
  }
  return v;
}

// The app and the saved list are built once, outside the timing. The two panel states outlive the
// frame lambda, so scroll or similar state carries over from one frame to the next as long as the
// panels keep it there.
void BM_SidePanelsFrame(benchmark::State& state) {
  drav::test::UiHarness ui;
  App app = big_app();
  app.tab_settings.use_vertical_tabs = true;
  const auto saved = saved_list(5000);
  VerticalTabsState vt;
  RunsDashboardState dash;
  std::string rename;
  std::vector<double> ms;
  // Rows, worker rows and runs are gathered anew on every call, so the time covers reading the
  // model as well as drawing it.
  auto frame = [&] {
      const auto rows = collect_window_rows(app);
      RenameBox box{std::nullopt, false, &rename, false};
      benchmark::DoNotOptimize(draw_vertical_tabs(ScreenRect{0, 0, 290, 800}, rows, vt, app.tab_settings, box));
      for (std::size_t o = 0; o < 3; ++o) {
        const auto worker_rows = build_worker_rows(app, Orchestration{o, app.tabs[o].focused});
        // Each strip is 34 high: strip 2 spans 68 to 102, and the dashboard below starts at 102,
        // so the panels do not overlap.
        benchmark::DoNotOptimize(draw_workers_panel(ScreenRect{290, float(o) * 34, 1280, float(o + 1) * 34},
                                                    worker_rows, app.tabs[o].focused));
      }
      const auto runs = collect_window_runs(app);
      benchmark::DoNotOptimize(draw_runs_sidebar(ScreenRect{290, 102, 1280, 800}, dash, runs, saved, "DV"));
  };
  // The first frames bake the font sizes the panels ask for.
  ui.run(8, frame);
  for (auto _ : state) {
    // Samples are kept by hand because the library's own figure is a mean, which hides slow
    // frames; the median and p99 below need each frame's time.
    const auto t0 = std::chrono::steady_clock::now();
    ui.run(1, frame);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  if (!ms.empty()) {
    state.counters["median_ms"] = ms[ms.size() / 2];
    // With 200 samples this picks index 198; the min keeps the index inside the vector.
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  }
}
BENCHMARK(BM_SidePanelsFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_DemoWindowFrame(benchmark::State& state) {
  drav::test::UiHarness ui;
  for (auto _ : state) ui.run_bare(1, [] { ImGui::ShowDemoWindow(); });
}
BENCHMARK(BM_DemoWindowFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// Even rows have no branch, so the filter meets both present and absent optionals.
std::vector<TabRowInfo> many_rows() {
  std::vector<TabRowInfo> rows(10000);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].title = "Session " + std::to_string(i) + " Working on the Parser";
    rows[i].folder = "~/src/project-" + std::to_string(i % 97);
    if (i % 2) rows[i].branch = "feature/x-" + std::to_string(i);
  }
  return rows;
}

void BM_RowFilter10k(benchmark::State& state) {
  const auto rows = many_rows();
  // The filter is lowered once, before timing, so the loop measures matching alone.
  const std::string filter = drav::core::to_lower("PROJECT-42 ");
  for (auto _ : state) {
    std::size_t n = 0;
    for (const auto& r : rows) n += row_matches_filter(r, filter);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_RowFilter10k)->Unit(benchmark::kMicrosecond);

void BM_PlainByteSearch10k(benchmark::State& state) {
  const auto rows = many_rows();
  std::vector<std::string> joined;
  // The space written after the folder lets "project-42 " match. Folder numbers are i % 97, so
  // rows 42, 139 and so on match, 103 of the 10,000.
  for (const auto& r : rows) joined.push_back(r.title + " " + r.folder + " " + r.branch.value_or(""));
  const std::string filter = "project-42 ";
  for (auto _ : state) {
    std::size_t n = 0;
    for (const auto& j : joined) n += j.find(filter) != std::string::npos;
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_PlainByteSearch10k)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
