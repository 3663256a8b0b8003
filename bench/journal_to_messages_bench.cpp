// Deriving the messages of 100,000 records, 1,000 of them compaction summaries replacing the
// first five messages, beside the same records all appended.
#include <benchmark/benchmark.h>

#include <vector>

#include "agent/harness/log.h"

namespace {

using namespace drav::relay;

// Builds the whole journal before the timed loop, so the loop measures journal_to_messages and not
// the making of its input. The two benchmarks differ only in the flag that turns some of the
// records into replacements.
std::vector<JournalLine> records(bool with_replaces) {
  std::vector<JournalLine> out;
  out.reserve(100'000);
  for (int i = 0; i < 100'000; ++i) {
    JournalLine l;
    l.seq = static_cast<std::uint64_t>(i);
    // True for i = 99, 199 and so on up to 99,999, so 1,000 records. 99 appends come before the
    // first of them, so there are messages for it to replace.
    if (with_replaces && i % 100 == 99) {
      l.event = session_event::CompactionSummary{CompactionCheckpoint::model_written("summary of the work so far")};
      l.surface = surface_op::Replace{0, 5, 0};
    } else {
      l.event = session_event::UserMessage{"a message of about sixty bytes, as people tend to write"};
      l.surface = surface_op::Append{};
    }
    out.push_back(std::move(l));
  }
  return out;
}

void BM_WithReplaces(benchmark::State& state) {
  const auto rs = records(true);
  for (auto _ : state) benchmark::DoNotOptimize(journal_to_messages(rs));
}
BENCHMARK(BM_WithReplaces)->Unit(benchmark::kMillisecond);

void BM_AllAppends(benchmark::State& state) {
  const auto rs = records(false);
  for (auto _ : state) benchmark::DoNotOptimize(journal_to_messages(rs));
}
BENCHMARK(BM_AllAppends)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
