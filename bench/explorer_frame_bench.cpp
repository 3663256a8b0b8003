// One headless frame of the Explorer tab with an expanded folder of 20,000 entries in an
// 800-point window, beside the same tree drawn without clipping (a display tall enough to
// show every row).
#include <benchmark/benchmark.h>

#include <string>

#include "support/ui_harness.h"
#include "tools/mod.h"

namespace {

drav::tools::ToolsPanel panel_with_big_folder() {
  drav::tools::ToolsPanel p;
  p.open = true;
  p.tab = drav::tools::ToolsTab::Explorer;
  p.root = "/bench/root";
  p.explorer.listings[p.root] = {{"big", true}, {"z.txt", false}};
  auto& big = p.explorer.listings[p.root / "big"];
  for (int i = 0; i < 20000; ++i) big.push_back({"file_" + std::to_string(i) + (i % 3 ? ".rs" : ".md"), false});
  p.explorer.expanded.insert(p.root / "big");
  return p;
}

void run(benchmark::State& state, float height) {
  drav::test::HarnessOptions o;
  o.height = height;
  drav::test::UiHarness harness(o);
  drav::tools::ToolsPanel panel = panel_with_big_folder();
  const drav::ui::Rect rect{{0, 0}, {300, height}};
  auto frame = [&] { (void)drav::tools::show(panel, rect, std::nullopt); };
  harness.run(3, frame);
  for (auto _ : state) harness.run(1, frame);
}

void BM_ExplorerFrame(benchmark::State& state) { run(state, 800); }
BENCHMARK(BM_ExplorerFrame)->Unit(benchmark::kMillisecond);

void BM_ExplorerFrameUnclipped(benchmark::State& state) { run(state, 24 * 20010); }
BENCHMARK(BM_ExplorerFrameUnclipped)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
