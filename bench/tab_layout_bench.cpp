// A 256-node tab config resolved into a layout (goal: under 50 µs) beside building only the
// id index over the same panes, the floor any resolution pays.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <unordered_map>

#include "app/tabs/tab_layout.h"
#include "recording_reporter.h"
#include "target_line.h"

namespace {

using namespace drav::app;

// 256 entries: a binary tree of 127 splits over 128 leaves (255 nodes built), 8 levels deep.
TabConfig tree_config() {
  TabConfig c;
  c.name = "bench";
  // The nodes are numbered like a binary heap: split i names 2i+1 and 2i+2 as its children. Split
  // 0 names n1 and n2, and split 126 names n253 and n254, so every id a split names has a pane
  // with that id.
  for (int i = 0; i < 127; ++i) {
    PaneNode n;
    n.id = "n" + std::to_string(i);
    n.split = i % 2 ? SplitDirection::Vertical : SplitDirection::Horizontal;
    n.children = std::vector<std::string>{"n" + std::to_string(2 * i + 1), "n" + std::to_string(2 * i + 2)};
    c.panes.push_back(std::move(n));
  }
  // These are n127 to n255. No split names n255, since the last child id is n254, so it counts as
  // an entry of the config but has no place in the tree.
  for (int i = 127; i < 256; ++i) {
    PaneNode n;
    n.id = "n" + std::to_string(i);
    n.directory = "~/src/{{repo}}";
    n.commands = std::vector<std::string>{"git checkout {{branch}}", "make"};
    c.panes.push_back(std::move(n));
  }
  return c;
}

// The keys match the {{repo}} and {{branch}} placeholders in each leaf's directory and commands.
const ParamValues kValues{{"repo", "drav"}, {"branch", "feature/x y"}};

void BM_LayoutFromTabConfig(benchmark::State& state) {
  const TabConfig c = tree_config();
  for (auto _ : state) {
    auto layout = layout_from_tab_config(c, "/base", kValues);
    if (!layout) state.SkipWithError(layout_error_text(layout.error()).c_str());
    benchmark::DoNotOptimize(layout);
  }
}
BENCHMARK(BM_LayoutFromTabConfig)->Unit(benchmark::kMicrosecond);

void BM_IdIndexOnly(benchmark::State& state) {
  const TabConfig c = tree_config();
  for (auto _ : state) {
    std::unordered_map<std::string, const PaneNode*> nodes;
    // The map copies each id but only points at the pane, so c.panes must not change while it
    // lives. Nothing is reserved, so the growth of the table is part of the timed floor.
    for (const auto& n : c.panes) nodes[n.id] = &n;
    benchmark::DoNotOptimize(nodes);
  }
}
BENCHMARK(BM_IdIndexOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  drav::bench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (const auto ms = reporter.ms("BM_LayoutFromTabConfig")) {
    // Milliseconds to microseconds: 0.05 ms becomes 50 us, which still meets the goal.
    const double us = *ms * 1e3;
    char figures[96];
    const auto floor = reporter.ms("BM_IdIndexOnly");
    std::snprintf(figures, sizeof figures, "%.1f us, goal 50 us; id index alone %.1f us", us, floor ? *floor * 1e3 : 0.0);
    drav::bench::report_target("tab_layout of 256 nodes within 50 us", us <= 50.0, figures);
  }
  return 0;
}
