// Typed reads and compact writes of the relay payload records, beside nlohmann over the same
// bytes (parse) and over equal values (dump).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/relay_client/wire/records/ask.h"
#include "agent/relay_client/wire/records/end_reason.h"
#include "agent/relay_client/wire/records/memory.h"
#include "agent/relay_client/wire/records/settled_event.h"
#include "agent/relay_client/wire/records/todo_goal.h"
#include "agent/relay_client/wire/records/turn_context.h"
#include "drav/core/json/value.h"
#include "drav/core/json/writer.h"

namespace {

namespace json = drav::json;
using namespace drav::relay;

// One of the records, as a journal line would carry it.
using AnyRecord = std::variant<SettledEvent, TodoList, AskEnd, MemoryOutcome, EndReason, Goal, Usage, LoggedToolCall>;

std::string words(std::uint64_t& s, int n) {
  static const char* pool[] = {"build", "the", "parser", "first", "then", "tests", "ok", "é", "line\n", "\"q\""};
  std::string out;
  for (int i = 0; i < n; ++i) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    out += pool[(s >> 33) % 10];
    out += ' ';
  }
  return out;
}

AnyRecord make(std::size_t i, std::uint64_t& s) {
  switch (i % 8) {
    case 0: return SettledEvent(settled::Decision{"k" + std::to_string(i), words(s, 12), DecisionSource::UserMessage, i, DecisionState::Confirmed});
    case 1: {
      TodoList l{{}, static_cast<std::uint32_t>(i), 1700000000000ull + i};
      for (int k = 0; k < 4; ++k) l.items.push_back({words(s, 5), TodoStatus::InProgress});
      return l;
    }
    case 2: return AskEnd(ask_end::Answered{{{"q1", {"Yes", "No"}, std::nullopt}, {"q2", {}, words(s, 6)}}});
    case 3: return MemoryOutcome(memory_outcome::Impossible{words(s, 8), words(s, 4), i});
    case 4: return EndReason(end_reason::Error{"context_exceeded", words(s, 10)});
    case 5: return Goal{words(s, 9), GoalStatus::Active, 1, 2, 5, true, i};
    case 6: return Usage{1000 + i, 200 + i};
    default: return LoggedToolCall{"call_" + std::to_string(i), "read_file", "{\"path\":\"src/" + std::to_string(i) + ".cpp\"}"};
  }
}

struct Corpus {
  std::vector<AnyRecord> records;
  std::vector<std::string> texts;
  std::size_t bytes = 0;
};

const Corpus& corpus() {
  static const Corpus c = [] {
    Corpus c;
    std::uint64_t s = 42;
    for (std::size_t i = 0; i < 10000; ++i) {
      c.records.push_back(make(i, s));
      c.texts.push_back(std::visit([](const auto& r) { return json::to_json(r); }, c.records.back()));
      c.bytes += c.texts.back().size();
    }
    return c;
  }();
  return c;
}

template <class T>
bool read_as(const std::string& text) {
  return json::from_json<T>(text).has_value();
}

bool read_typed(std::size_t i, const std::string& text) {
  switch (i % 8) {
    case 0: return read_as<SettledEvent>(text);
    case 1: return read_as<TodoList>(text);
    case 2: return read_as<AskEnd>(text);
    case 3: return read_as<MemoryOutcome>(text);
    case 4: return read_as<EndReason>(text);
    case 5: return read_as<Goal>(text);
    case 6: return read_as<Usage>(text);
    default: return read_as<LoggedToolCall>(text);
  }
}

void BM_RecordsTypedRead(benchmark::State& state) {
  const auto& c = corpus();
  for (auto _ : state) {
    std::size_t ok = 0;
    for (std::size_t i = 0; i < c.texts.size(); ++i) ok += read_typed(i, c.texts[i]);
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
}
BENCHMARK(BM_RecordsTypedRead);

void BM_NlohmannParseSameBytes(benchmark::State& state) {
  const auto& c = corpus();
  for (auto _ : state) {
    std::size_t n = 0;
    for (const auto& t : c.texts) n += nlohmann::json::parse(t).size();
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
}
BENCHMARK(BM_NlohmannParseSameBytes);

// Appends every record to one reused buffer, as a journal writer fills its lines.
void BM_RecordsCompactWrite(benchmark::State& state) {
  const auto& c = corpus();
  std::string out;
  out.reserve(c.bytes + c.records.size());
  for (auto _ : state) {
    out.clear();
    for (const auto& r : c.records) {
      json::Writer w(out);
      std::visit([&](const auto& x) { json::to_json(x, w); }, r);
      out.push_back('\n');
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
}
BENCHMARK(BM_RecordsCompactWrite);

void BM_NlohmannDumpEqualValues(benchmark::State& state) {
  const auto& c = corpus();
  std::vector<nlohmann::json> values;
  for (const auto& t : c.texts) values.push_back(nlohmann::json::parse(t));
  for (auto _ : state) {
    std::size_t n = 0;
    for (const auto& v : values) n += v.dump().size();
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
}
BENCHMARK(BM_NlohmannDumpEqualValues);

// A single settled decision of about 200 bytes.
const std::string& small_record() {
  static const std::string s =
      R"({"settled":"decision","key":"storage.engine","text":"Use SQLite with WAL for the local cache; )"
      R"(keep the journal as JSON lines beside it","source":"approved_plan","at":1700000000123,"state":"confirmed"})";
  return s;
}

void BM_SmallSettledEventRead(benchmark::State& state) {
  for (auto _ : state) {
    auto r = json::from_json<SettledEvent>(small_record());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * small_record().size()));
}
BENCHMARK(BM_SmallSettledEventRead);

void BM_SmallNlohmannParse(benchmark::State& state) {
  for (auto _ : state) {
    auto v = nlohmann::json::parse(small_record());
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * small_record().size()));
}
BENCHMARK(BM_SmallNlohmannParse);

}  // namespace

BENCHMARK_MAIN();
