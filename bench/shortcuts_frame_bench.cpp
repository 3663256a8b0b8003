// One headless frame of the shortcuts window with its 22 rows and key caps, and one of the
// quick reference, beside the toolkit's demo window, each built and rendered in the same
// harness.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>

#include "app/chrome/shortcuts.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::app;

void BM_ShortcutsWindowFrame(benchmark::State& state) {
  drav::test::UiHarness ui(drav::test::HarnessOptions{.width = 1280, .height = 800});
  bool open = true;
  std::string search;
  const auto frame = [&] { show_shortcuts_window(open, search, false); };
  // Warm frames first, so every font size it asks for is baked before timing starts.
  ui.run_bare(4, frame);
  for (auto _ : state) ui.run_bare(1, frame);
  if (!open) state.SkipWithError("the window closed during the run");
}
BENCHMARK(BM_ShortcutsWindowFrame)->Unit(benchmark::kMicrosecond);

void BM_QuickReferenceFrame(benchmark::State& state) {
  drav::test::UiHarness ui(drav::test::HarnessOptions{.width = 1280, .height = 800});
  bool open = true;
  const auto frame = [&] { show_shortcut_reference(open, false); };
  ui.run_bare(4, frame);
  for (auto _ : state) ui.run_bare(1, frame);
  if (!open) state.SkipWithError("the reference closed during the run");
}
BENCHMARK(BM_QuickReferenceFrame)->Unit(benchmark::kMicrosecond);

void BM_DemoWindowFrame(benchmark::State& state) {
  drav::test::UiHarness ui(drav::test::HarnessOptions{.width = 1280, .height = 800});
  ui.run_bare(3, [] { ImGui::ShowDemoWindow(); });
  for (auto _ : state) ui.run_bare(1, [] { ImGui::ShowDemoWindow(); });
}
BENCHMARK(BM_DemoWindowFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
