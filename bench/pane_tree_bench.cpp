// Pane tree operations on trees of up to 256 panes, and drawing a 16-pane tab in the
// headless harness beside the toolkit's demo window.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <random>

#include "app/tabs/pane_tree.h"
#include "app/tabs/pane_tree_view.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::app;

// Measures the pane tree in two ways: a random mix of splits, removals and lookups on the bare
// structure, and a frame that lays out a fixed tree with a drawer that paints nothing. ImGui's own
// demo window gives a reference frame. The random sequence restarts from the same seed in each
// iteration, so iterations repeat identical work.
void BM_RandomTreeOperations(benchmark::State& state) {
  for (auto _ : state) {
    std::mt19937_64 rng(7);
    PaneTree tree(drav::pane::Pane{});
    // Mirrors the ids present in the tree, so it changes only when the tree reports success.
    std::vector<std::uint64_t> ids{0};
    std::uint64_t next = 1;
    for (int i = 0; i < 10000; ++i) {
      auto op = rng() % 3;
      auto id = ids[rng() % ids.size()];
      // A split at 256 panes, or a removal with one pane left, falls through to the lookup.
      if (op == 0 && ids.size() < 256) {
        if (split_pane_in_tree(tree, id, rng() % 2, next)) ids.push_back(next);
        // Advances even after a refused split, so no id is ever used twice.
        ++next;
      } else if (op == 1 && ids.size() > 1) {
        if (remove_pane_from_tree(tree, id)) std::erase(ids, id);
      } else {
        benchmark::DoNotOptimize(find_pane(tree, id));
      }
    }
    benchmark::DoNotOptimize(pane_count(tree));
  }
}
BENCHMARK(BM_RandomTreeOperations)->Unit(benchmark::kMillisecond);

PaneTree sixteen() {
  PaneTree tree(drav::pane::Pane{});
  std::uint64_t next = 1;
  for (int i = 0; i < 15; ++i) {
    // Splitting next / 2 spreads the panes out: 1 splits 0, 2 and 3 split 1, 4 and 5 split 2.
    split_pane_in_tree(tree, next / 2, i % 2, next);
    ++next;
  }
  return tree;
}

void BM_Draw16PaneTab(benchmark::State& state) {
  drav::test::UiHarness ui;
  auto tree = sixteen();
  PaneDrawer stub = [](Pane&, const Rect&, std::uint32_t, bool) -> std::optional<std::uint64_t> { return std::nullopt; };
  for (auto _ : state)
    ui.run(1, [&] { benchmark::DoNotOptimize(draw_pane_tree(tree, 3, Rect{0, 0, 1280, 800}, "root", true, stub)); });
}
BENCHMARK(BM_Draw16PaneTab)->Unit(benchmark::kMicrosecond);

void BM_DemoWindowFrame(benchmark::State& state) {
  drav::test::UiHarness ui;
  for (auto _ : state) ui.run_bare(1, [] { ImGui::ShowDemoWindow(); });
}
BENCHMARK(BM_DemoWindowFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
