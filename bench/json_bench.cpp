// JSON codec throughput beside nlohmann and simdjson over the same bytes.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "core/json/toy_records.h"
#include "drav/core/json/document.h"
#include "drav/core/json/value.h"
#include "drav/core/json/writer.h"

#if DRAV_HAVE_SIMDJSON
#include <simdjson.h>
#endif

namespace bench {

namespace json = drav::json;

// Times the project's JSON codec and, over the same text, nlohmann and, where it is built in,
// simdjson. corpus() generates the lines once, reads them into typed records and turns those into
// value trees; the read benchmarks then take the lines, the write benchmarks the records or the
// trees. A second, small record shows the cost of a single call. The keys in the generated text,
// the json_desc tables and the structs have to be changed together, as corpus() aborts when a line
// does not read as a BenchLine.
struct BenchLine {
  std::uint64_t seq = 0;
  std::uint64_t at = 0;
  std::string ev;
  std::string call_id;
  std::string text;
  toy::Usage usage;
  std::vector<std::string> tags;
  std::optional<std::int32_t> exit;
  double ratio = 0;
  toy::EndReason end;
};

struct BenchSmall {
  std::uint64_t seq = 0;
  std::uint64_t at = 0;
  std::string ev;
  toy::EndReason reason;
  toy::Usage usage;
  std::vector<std::string> tags;
};

// The Tag parameter picks the overload for a record type. BenchLine is a template argument of it,
// so argument-dependent lookup finds this function from inside the codec's own namespace. The
// table is a local static: built on the first call, and the reference stays valid afterwards.
const json::TypeDesc& json_desc(json::Tag<BenchLine>) {
  static const json::TypeDesc d = json::record<BenchLine>("BenchLine")
                                      .field<&BenchLine::seq>("seq")
                                      .field<&BenchLine::at>("at")
                                      .field<&BenchLine::ev>("ev")
                                      .field<&BenchLine::call_id>("call_id")
                                      .field<&BenchLine::text>("text")
                                      .field<&BenchLine::usage>("usage")
                                      .field<&BenchLine::tags>("tags")
                                      .field<&BenchLine::exit>("exit")
                                      .field<&BenchLine::ratio>("ratio")
                                      .field<&BenchLine::end>("end")
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<BenchSmall>) {
  static const json::TypeDesc d = json::record<BenchSmall>("BenchSmall")
                                      .field<&BenchSmall::seq>("seq")
                                      .field<&BenchSmall::at>("at")
                                      .field<&BenchSmall::ev>("ev")
                                      .field<&BenchSmall::reason>("reason")
                                      .field<&BenchSmall::usage>("usage")
                                      .field<&BenchSmall::tags>("tags")
                                      .done();
  return d;
}

// Returns text that is already escaped for a JSON string: "line\\n" here is a backslash and an n
// in the result, which a reader decodes to a newline. The caller puts it between quotes as it is,
// so a word with a bare quote or a control character would break the line.
std::string words(std::mt19937_64& rng, std::size_t bytes) {
  static const char* kWords[] = {"the",  "build", "failed", "src/main.cpp:12:", "error:", "expected", "token",
                                 "done", "\xc3\xa9t\xc3\xa9", "line\\n", "\\\"quoted\\\"", "tab\\t", "value", "ok"};
  std::string s;
  // The longest word has 16 bytes, 17 with its space, and the last one is added at bytes - 1 at
  // the latest. The text therefore ends at bytes + 16 at most and never outgrows this.
  s.reserve(bytes + 16);
  while (s.size() < bytes) {
    s += kWords[rng() % (sizeof kWords / sizeof *kWords)];
    s.push_back(' ');
  }
  return s;
}

struct Corpus {
  std::vector<std::string> lines;
  // Sum of the lengths of `lines`, which is what one pass over them processes; `small` is not
  // counted.
  std::size_t bytes = 0;
  std::vector<BenchLine> records;
  std::vector<json::Value> values;
  std::string small;
};

const Corpus& corpus() {
  static const Corpus c = [] {
    Corpus c;
    // The seed is fixed, so repeated runs of one build time the same lines.
    std::mt19937_64 rng(20261217);
    for (int i = 0; i < 10000; ++i) {
      // Five lines (i = 1999, 3999, 5999, 7999, 9999) carry 200,000 bytes of text; the others ask
      // for 1,200 to 2,599.
      std::size_t text_bytes = (i % 2000 == 1999) ? 200000 : 1200 + rng() % 1400;
      std::string line = "{\"seq\":" + std::to_string(i) + ",\"at\":" + std::to_string(1700000000000ULL + rng() % 100000) +
                         ",\"ev\":\"tool_output\",\"call_id\":\"call_" + std::to_string(rng()) + "\",\"text\":\"" +
                         words(rng, text_bytes) + "\",\"usage\":{\"input\":" + std::to_string(rng() % 100000) +
                         ",\"output\":" + std::to_string(rng() % 10000) +
                         ",\"note\":null,\"model\":\"model-x\",\"legs\":3},\"tags\":[\"build\",\"cpp\",\"t" +
                         std::to_string(i % 7) + "\"],\"exit\":" + (i % 3 ? "0" : "null") +
                         ",\"ratio\":" + std::to_string(static_cast<double>(rng() % 1000) / 7.0) +
                         ",\"end\":{\"reason\":\"aborted\",\"cause\":\"user\"}}";
      // Has to come before the move on the next line, which gives the string away.
      c.bytes += line.size();
      c.lines.push_back(std::move(line));
    }
    for (const auto& l : c.lines) {
      auto r = json::from_json<BenchLine>(l);
      // A line that does not read stops the program before anything is timed, so `records` and
      // `values` hold one entry for each line, in the same order.
      if (!r) std::abort();
      c.records.push_back(std::move(*r));
      json::Value v;
      // The tree is made from the record and not parsed from the line, so BM_NlohmannDump and
      // BM_CompactWrite write the same records.
      json::to_json(c.records.back(), v);
      c.values.push_back(std::move(v));
    }
    c.small =
        R"({"seq":42,"at":1700000000000,"ev":"turn_end","reason":{"reason":"aborted","cause":"timeout"},)"
        R"("usage":{"input":1200,"output":340,"note":"short note","model":"model-x","legs":2},"tags":["alpha","beta"]})";
    return c;
  }();
  return c;
}

void BM_HeldTree(benchmark::State& state) {
  const Corpus& c = corpus();
  // One Document serves all lines and iterations, while BM_ParseValue gets a separate result for
  // each line.
  json::Document doc;
  for (auto _ : state) {
    for (const auto& l : c.lines) {
      auto r = doc.parse(l);
      benchmark::DoNotOptimize(r);
    }
  }
  // The library wants the total over all iterations, so one pass's bytes are multiplied by the
  // iteration count.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
}
BENCHMARK(BM_HeldTree)->Unit(benchmark::kMillisecond);

void BM_ParseValue(benchmark::State& state) {
  const Corpus& c = corpus();
  for (auto _ : state) {
    for (const auto& l : c.lines) {
      auto v = json::parse_value(l);
      benchmark::DoNotOptimize(v);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
}
BENCHMARK(BM_ParseValue)->Unit(benchmark::kMillisecond);

void BM_TypedRead(benchmark::State& state) {
  const Corpus& c = corpus();
  for (auto _ : state) {
    for (const auto& l : c.lines) {
      auto r = json::from_json<BenchLine>(l);
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
}
BENCHMARK(BM_TypedRead)->Unit(benchmark::kMillisecond);

void BM_CompactWrite(benchmark::State& state) {
  const Corpus& c = corpus();
  std::string out;
  // Counts what was really written, over all iterations. The output need not be as long as the
  // input line, so c.bytes would give a wrong rate.
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const auto& r : c.records) {
      // clear() keeps the capacity, so once the longest record has been written the string need
      // not grow again.
      out.clear();
      json::Writer w(out);
      json::to_json(r, w);
      bytes += out.size();
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_CompactWrite)->Unit(benchmark::kMillisecond);

void BM_SmallRecordRead(benchmark::State& state) {
  const Corpus& c = corpus();
  for (auto _ : state) {
    auto r = json::from_json<BenchSmall>(c.small);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.small.size()));
}
BENCHMARK(BM_SmallRecordRead);

void BM_SmallRecordWrite(benchmark::State& state) {
  auto r = json::from_json<BenchSmall>(corpus().small);
  std::string out;
  for (auto _ : state) {
    out.clear();
    json::Writer w(out);
    json::to_json(*r, w);
    benchmark::DoNotOptimize(out.data());
  }
  // Each iteration writes the same record, so the length left by the last one holds for all.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_SmallRecordWrite);

// Comparators.

void BM_NlohmannParse(benchmark::State& state) {
  const Corpus& c = corpus();
  for (auto _ : state) {
    for (const auto& l : c.lines) {
      auto v = json::Value::parse(l);
      benchmark::DoNotOptimize(v);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
}
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);

void BM_NlohmannDump(benchmark::State& state) {
  const Corpus& c = corpus();
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const auto& v : c.values) {
      // Each dump returns a new string, so its allocation is part of this time; BM_CompactWrite
      // reuses one buffer.
      std::string s = v.dump();
      bytes += s.size();
      benchmark::DoNotOptimize(s.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_NlohmannDump)->Unit(benchmark::kMillisecond);

void BM_NlohmannSmallParse(benchmark::State& state) {
  const Corpus& c = corpus();
  for (auto _ : state) {
    auto v = json::Value::parse(c.small);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.small.size()));
}
BENCHMARK(BM_NlohmannSmallParse);

#if DRAV_HAVE_SIMDJSON
// simdjson may read some bytes past the end of its input, so each line is copied into a buffer
// with that padding. The callers do this before their timed loop, so the copies are not counted.
std::vector<simdjson::padded_string> padded_lines() {
  std::vector<simdjson::padded_string> out;
  for (const auto& l : corpus().lines) out.emplace_back(l);
  return out;
}

void BM_SimdjsonDom(benchmark::State& state) {
  auto lines = padded_lines();
  // Reused for all lines, as simdjson intends. A parsed document lives in the parser's buffers and
  // is valid only until the next parse.
  simdjson::dom::parser parser;
  for (auto _ : state) {
    for (const auto& l : lines) {
      auto doc = parser.parse(l);
      benchmark::DoNotOptimize(doc);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus().bytes));
}
BENCHMARK(BM_SimdjsonDom)->Unit(benchmark::kMillisecond);

// On-demand parsing decodes a value only when asked, so this visits each one to make the work
// comparable with a full parse. The sum gives the results a use: ["build","cpp","t0"] adds 5 + 3 +
// 2 = 10.
std::size_t walk(simdjson::ondemand::value v) {
  std::size_t n = 0;
  switch (v.type()) {
    case simdjson::ondemand::json_type::object:
      for (auto field : v.get_object()) {
        // The key is read before the value because on-demand parsing moves forward through the
        // text.
        n += field.unescaped_key().value().size();
        n += walk(field.value());
      }
      break;
    case simdjson::ondemand::json_type::array:
      for (auto e : v.get_array()) n += walk(e.value());
      break;
    case simdjson::ondemand::json_type::string: n += v.get_string().value().size(); break;
    // Integers are decoded as doubles too. A non-zero number adds 1 and a zero adds nothing, but
    // both are parsed.
    case simdjson::ondemand::json_type::number: n += static_cast<std::size_t>(v.get_double().value() != 0); break;
    case simdjson::ondemand::json_type::boolean: n += v.get_bool().value(); break;
    case simdjson::ondemand::json_type::null: n += v.is_null(); break;
  }
  return n;
}

void BM_SimdjsonOnDemand(benchmark::State& state) {
  auto lines = padded_lines();
  simdjson::ondemand::parser parser;
  for (auto _ : state) {
    for (const auto& l : lines) {
      auto doc = parser.iterate(l);
      std::size_t n = 0;
      // iterate() gives a document and walk() takes a value, so the outermost object is unrolled
      // here.
      for (auto field : doc.get_object()) {
        n += field.unescaped_key().value().size();
        n += walk(field.value());
      }
      benchmark::DoNotOptimize(n);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus().bytes));
}
BENCHMARK(BM_SimdjsonOnDemand)->Unit(benchmark::kMillisecond);
#endif

}  // namespace bench

BENCHMARK_MAIN();
