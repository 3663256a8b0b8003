// journal_lines_to_rows over 10,000 lines (about 2 KB each, a few of 200 KB), beside nlohmann
// parsing and dumping the same lines' text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/relay_client/wire/lines_to_rows.h"

namespace {

using namespace drav::relay;

// Holds 10,000 journal lines both as structs and as their written text, built once and shared by
// the two benchmarks. One converts the structs to rows; the other parses and dumps the text. Both
// report the size of the text as bytes processed, so their throughputs can be compared.
struct Corpus {
  std::vector<JournalLine> lines;
  std::vector<std::string> texts;
  std::size_t bytes = 0;
};

// Gives the same bytes for the same size and seed. The pool includes quotes, backslashes and line
// breaks, which JSON has to escape.
std::string filler(std::size_t n, std::uint64_t seed) {
  std::string s;
  s.reserve(n);
  const char* pool = "abcdefghij klmnop\"qrs\\tuv\nwxyz é ";
  const std::size_t pool_len = std::char_traits<char>::length(pool);
  while (s.size() < n) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    // Takes the high bits, because the low bits of a generator that wraps at 2^64 repeat after
    // short periods.
    s.push_back(pool[(seed >> 33) % pool_len]);
  }
  return s;
}

const Corpus& corpus() {
  static const Corpus c = [] {
    Corpus c;
    for (std::uint64_t i = 0; i < 10000; ++i) {
      const std::size_t size = i % 2000 == 1999 ? 200 * 1024 : 1800;
      JournalLine l;
      l.seq = i;
      l.at = 1700000000000ull + i;
      l.surface = surface_op::Append{};
      switch (i % 4) {
        case 0: l.event = se::UserMessage{filler(size, i)}; break;
        // Half the size goes to the text and half to the tool call, so the line stays about as
        // long as the others.
        case 1: l.event = se::AssistantMessage{filler(size / 2, i), {{"c" + std::to_string(i), "shell", filler(size / 2, i + 1)}}, {10, 20}}; break;
        case 2: l.event = se::ToolResult{"c" + std::to_string(i), filler(size, i), std::nullopt}; break;
        default: l.event = se::SystemMessage{filler(size, i)}; break;
      }
      // The text has to be written before l is moved into the list below.
      c.texts.push_back(write_line(l));
      c.bytes += c.texts.back().size();
      c.lines.push_back(std::move(l));
    }
    return c;
  }();
  return c;
}

void BM_JournalLinesToRows(benchmark::State& state) {
  const auto& c = corpus();
  for (auto _ : state) {
    auto rows = journal_lines_to_rows(c.lines, ~0ull);
    if (!rows || rows->size() != c.lines.size()) state.SkipWithError("conversion failed");
    benchmark::DoNotOptimize(rows);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
}
BENCHMARK(BM_JournalLinesToRows)->Unit(benchmark::kMillisecond);

void BM_NlohmannParseAndDumpSameLines(benchmark::State& state) {
  const auto& c = corpus();
  for (auto _ : state) {
    std::size_t n = 0;
    for (const auto& t : c.texts) n += nlohmann::json::parse(t).dump().size();
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
}
BENCHMARK(BM_NlohmannParseAndDumpSameLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
