// 10,000 mixed journal records through the text writer, beside nlohmann's dump of the same
// content (ordered objects, so both write the same keys in the same order).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/relay_client/wire/records/written_form.h"
#include "agent/relay_client/wire/session_event.h"

namespace {

using namespace drav::relay;

// Times three ways of writing the same journal records. corpus() builds them once, passing a
// single generator state through make() and text(), so the content is the same in every run. It
// also keeps each record as a parsed JSON value and adds up the text size, which all three
// benchmarks use for their byte rate.
std::string text(std::uint64_t& s, int words) {
  static const char* pool[] = {"build", "the", "parser", "first", "then", "tests", "ok", "é", "line\n", "\"q\"", "\t"};
  std::string out;
  for (int i = 0; i < words; ++i) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    // The index comes from the higher bits, as this generator's low ones repeat after short
    // cycles; 11 is the size of the pool. Quotes, newlines and tabs in the pool give the writers
    // characters to escape.
    out += pool[(s >> 33) % 11];
    out += ' ';
  }
  return out;
}

// The kind follows from i % 10, so 10,000 records hold 1,000 of each; i = 23 is a ToolResult for
// "call_23". The state s is shared, so drawing one more word in any case changes the text of all
// later records.
JournalLine make(std::uint64_t i, std::uint64_t& s) {
  JournalLine l;
  l.seq = i;
  l.at = 1700000000000ull + i;
  l.surface = surface_op::Append{};
  switch (i % 10) {
    case 0: l.event = se::TurnStart{i, "plan", Projections{RuntimeContext{"/w/p", "m-large", "ask", "none", "all"}}, {}}; break;
    case 1: l.event = se::UserMessage{text(s, 40)}; break;
    case 2: l.event = se::AssistantMessage{text(s, 80), {{"call_" + std::to_string(i), "read_file", "{\"path\":\"src/a.cpp\"}"}}, {1200, 300}}; break;
    case 3: l.event = se::ToolResult{"call_" + std::to_string(i), text(s, 120), std::nullopt}; break;
    // The last number is above the signed 64-bit range and the middle one above what a double
    // holds exactly, so both need full unsigned integer handling.
    case 4: l.event = se::FsObserved{"c", TargetKey{target_scope::Local{}, "/w/p/src/a.cpp"}, Observation(FileVersion{4096, 1700000000123456789ull, 16919744041952114874ull})}; break;
    case 5: l.event = se::Settled{SettledEvent(settled::Decision{"db", text(s, 10), DecisionSource::UserMessage, i, DecisionState::Confirmed})}; break;
    case 6: {
      TodoList list{{}, 3, 1700000000000ull};
      for (int k = 0; k < 5; ++k) list.items.push_back({text(s, 6), TodoStatus::InProgress});
      l.event = se::Todo{list, false};
      break;
    }
    case 7: l.event = se::Notice{JournalTypedNotice(notice::NudgeStopped{NudgeRung::TwoNotices, true})}; break;
    case 8: l.event = se::TurnCost{3, 12000, 800, 4000, 250, true}; break;
    default: l.event = se::TurnEnd{i, JournalEndReason(end_reason::Completed{})}; break;
  }
  return l;
}

struct Corpus {
  std::vector<JournalLine> lines;
  std::vector<nlohmann::ordered_json> values;  // the same content for the comparator
  std::size_t bytes = 0;
};

const Corpus& corpus() {
  static const Corpus c = [] {
    Corpus c;
    std::uint64_t s = 7;
    for (std::uint64_t i = 0; i < 10000; ++i) {
      c.lines.push_back(make(i, s));
      std::string t = write_line(c.lines.back());
      c.bytes += t.size() + 1;
      // Parsing the writer's own line gives the comparator the same keys in the same order. The
      // parser throws on malformed text, so a line that is not valid JSON ends the run here.
      c.values.push_back(nlohmann::ordered_json::parse(t));
    }
    return c;
  }();
  return c;
}

void BM_RecordTextWriter(benchmark::State& state) {
  const auto& c = corpus();
  std::string out;
  // Room for the whole output is reserved up front and kept by clear(), so growing the buffer is
  // not part of the timing.
  out.reserve(c.bytes);
  for (auto _ : state) {
    out.clear();
    for (const auto& l : c.lines) {
      write_line(l, out);
      out.push_back('\n');
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
}
BENCHMARK(BM_RecordTextWriter);

void BM_NlohmannDumpSameContent(benchmark::State& state) {
  const auto& c = corpus();
  std::string out;
  out.reserve(c.bytes);
  for (auto _ : state) {
    out.clear();
    for (const auto& v : c.values) {
      // dump() returns a new string for each record, so that allocation and the copy into out are
      // timed.
      out += v.dump();
      out.push_back('\n');
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
}
BENCHMARK(BM_NlohmannDumpSameContent);

// The value writer, for the conversions that go through a value.
void BM_RecordValueWriter(benchmark::State& state) {
  const auto& c = corpus();
  for (auto _ : state) {
    std::size_t n = 0;
    for (const auto& l : c.lines) {
      drav::json::Value v;
      write_line_value(l, v);
      // Adding up the sizes gives each built value a use, so the compiler cannot discard the work.
      n += v.size();
    }
    benchmark::DoNotOptimize(n);
  }
  // No text is written here; the rate uses the records' text size so that it can be set beside the
  // other two.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
}
BENCHMARK(BM_RecordValueWriter);

}  // namespace

BENCHMARK_MAIN();
