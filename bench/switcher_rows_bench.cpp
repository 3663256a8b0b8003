// The conversation switcher's rows: 200 saved conversations built into rows (paths matched
// against the panes, ages made) and filtered twice, as a frame with the card open does. Beside
// it: a plain copy of the same 200 entries, the least a frame could do with them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/app.h"
#include "pane/prompt/conversation_picker.h"
#include "palette/switcher.h"

namespace {
using namespace drav;

std::vector<pane::ConversationListEntry> entries() {
  std::vector<pane::ConversationListEntry> out;
  const auto now = std::chrono::system_clock::now();
  for (int i = 0; i < 200; ++i) {
    pane::ConversationListEntry e;
    e.id = "c" + std::to_string(i);
    e.title = "Conversation about the parser and its tests, part " + std::to_string(i);
    e.file = "/home/u/.local/share/drav/accounts/local/conversations/c" + std::to_string(i) + ".json";
    e.folder = i % 3 ? "/home/u/work/app" : "/home/u/work/other";
    e.updated = now - std::chrono::minutes(i * 7);
    out.push_back(std::move(e));
  }
  return out;
}

void BM_BuildAndFilterTwice(benchmark::State& state) {
  pane::set_conversation_list_snapshot(entries());
  const app::App a = app::App::make();
  app::SwitcherState s;
  s.open = true;
  s.query = state.range(0) ? "parser" : "";
  s.tab = state.range(1) ? app::SwitcherTab::CurrentDirectory : app::SwitcherTab::All;
  for (auto _ : state) {
    for (int step = 0; step < 2; ++step) {
      const app::SwitcherRows built = app::build_switcher_rows(a);
      auto rows = app::filter_switcher_rows(s, built.rows, "/home/u/work/app");
      benchmark::DoNotOptimize(rows.data());
    }
  }
}
BENCHMARK(BM_BuildAndFilterTwice)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

void BM_PlainCopyTwice(benchmark::State& state) {
  pane::set_conversation_list_snapshot(entries());
  for (auto _ : state) {
    for (int step = 0; step < 2; ++step) {
      auto copy = pane::conversation_list_snapshot();
      benchmark::DoNotOptimize(copy.data());
    }
  }
}
BENCHMARK(BM_PlainCopyTwice)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
