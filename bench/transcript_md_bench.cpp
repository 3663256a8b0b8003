// The Markdown transcript of 10,000 items (prompts, answers with usage, tool calls with output,
// shell runs, diffs), beside the plain concatenation of the same texts.
#include <benchmark/benchmark.h>

#include "agent/convo/saved_conversation.h"
#include "app/services/export_transcript.h"

namespace {

using namespace drav;

// Built on the first call and kept for the life of the process, so both benchmarks read the same
// items. Each of them calls this before its timed loop, which keeps the cost of building the
// conversation out of the figures.
const agent::SavedConversation& conversation() {
  static const agent::SavedConversation c = [] {
    agent::SavedConversation s;
    s.title = "Bench";
    agent::UsageView u;
    u.model = "o3";
    u.route_reason = "fast";
    // The size is tested once per pass and a pass adds five items, so the loop ends after 2,000
    // passes with exactly 10,000 items. A sixth item kind would make the total overshoot, since
    // 10,000 is not a multiple of six.
    for (int i = 0; s.items.size() < 10'000; ++i) {
      s.items.push_back(agent::ChatItem::user("Please look at module " + std::to_string(i) + " and fix the failing test"));
      s.items.push_back(agent::chat::Assistant{"I read the file and changed two lines.\n", "thinking about it", true, u, {}, 1.5f});
      s.items.push_back(agent::chat::Tool{"Read file", "src/m" + std::to_string(i % 50) + ".cpp", agent::ToolStatus::Ok,
                                          std::string(400, 'x') + "\n", std::nullopt});
      s.items.push_back(agent::chat::Shell{"ctest -R M" + std::to_string(i), "100% tests passed\n", 0});
      s.items.push_back(agent::chat::Diff{"src/m.cpp", 1, 1, {{-1, "old line"}, {1, "new line"}}});
    }
    return s;
  }();
  return c;
}

void BM_TranscriptMarkdown(benchmark::State& state) {
  const auto& c = conversation();
  std::size_t size = 0;
  for (auto _ : state) size = app::render_transcript_markdown(c, "c-1", 1741348800, std::nullopt).size();
  state.counters["bytes"] = double(size);
}
BENCHMARK(BM_TranscriptMarkdown)->Unit(benchmark::kMillisecond);

void BM_PlainConcatenation(benchmark::State& state) {
  const auto& c = conversation();
  std::size_t size = 0;
  for (auto _ : state) {
    // A new string without a reserve in each iteration, so the reallocations as it grows are part
    // of the measured floor.
    std::string out;
    for (const auto& item : c.items) {
      // Prompts and diffs match none of the three casts and take the plain_text branch. An answer
      // adds its text alone here, without its thinking or its usage.
      if (const auto* a = item.as<agent::chat::Assistant>()) out += a->text.view();
      else if (const auto* t = item.as<agent::chat::Tool>()) out += t->title + t->detail + t->output.str();
      else if (const auto* s = item.as<agent::chat::Shell>()) out += s->command + s->output.str();
      else out += item.plain_text();
      out += '\n';
    }
    size = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = double(size);
}
BENCHMARK(BM_PlainConcatenation)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
