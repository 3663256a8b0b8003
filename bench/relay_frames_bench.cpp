// Server frame reads and client frame writes beside nlohmann (and simdjson) over the same bytes:
// a small stream frame, a 32 MiB rows frame converted to the stored messages, and a turn start
// carrying 10 MB of messages.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/relay_client/wire/client_frame.h"
#include "agent/relay_client/wire/server_frame.h"
#include "agent/relay_client/wire/wire_message.h"
#include "drav/core/json/value.h"
#include "agent/relay_client/wire/wire_msg.h"

#if DRAV_HAVE_SIMDJSON
#include <simdjson.h>
#endif

namespace {

using namespace drav;
using namespace drav::relay;

// A "stream" frame of exactly 200 bytes.
std::string stream_frame() {
  std::string head = R"({"type":"stream","part":"text","text":")";
  std::string tail = R"("})";
  std::string body(200 - head.size() - tail.size(), 'a');
  for (std::size_t i = 7; i < body.size(); i += 11) body[i] = ' ';
  return head + body + tail;
}

void BM_ServerFrameStream200(benchmark::State& state) {
  const std::string text = stream_frame();
  for (auto _ : state) {
    auto f = ServerFrame::deserialize(text);
    benchmark::DoNotOptimize(f);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ServerFrameStream200);

void BM_NlohmannParseStream200(benchmark::State& state) {
  const std::string text = stream_frame();
  for (auto _ : state) {
    auto v = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NlohmannParseStream200);

#if DRAV_HAVE_SIMDJSON
void BM_SimdjsonParseStream200(benchmark::State& state) {
  const simdjson::padded_string text(stream_frame());
  simdjson::dom::parser parser;
  for (auto _ : state) {
    auto doc = parser.parse(text);
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SimdjsonParseStream200);
#endif

// Messages of every shape, about `bytes` long when written.
std::vector<WireMessage> messages(std::size_t bytes) {
  std::vector<WireMessage> out;
  std::size_t total = 0;
  for (std::size_t i = 0; total < bytes; ++i) {
    WireMessage m;
    switch (i % 3) {
      case 0:
        m.role = "user";
        m.content = std::string(900, 'u') + " \"quoted\" \xC3\xA9\n";
        break;
      case 1:
        m.role = "assistant";
        m.content = std::string(400, 'a');
        m.tool_calls.push_back({"call_" + std::to_string(i), "read_file", R"({"path":"src/main.cpp"})"});
        break;
      default:
        m.role = "tool";
        m.tool_call_id = "call_" + std::to_string(i - 1);
        m.content = std::string(1200, 't');
        m.outcome = ToolOutcome::Ok;
        break;
    }
    std::string w;
    write_wire_message(m, w);
    total += w.size() + 1;
    out.push_back(std::move(m));
  }
  return out;
}

std::string rows_frame(std::size_t bytes) {
  std::string text = R"({"type":"rows","at":0,"rows":[)";
  bool first = true;
  for (const auto& m : messages(bytes)) {
    if (!first) text += ',';
    first = false;
    write_wire_message(m, text);
  }
  return text + "]}";
}

long max_rss_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void BM_Rows32MiBParseAndConvert(benchmark::State& state) {
  const std::string text = rows_frame(32u << 20);
  for (auto _ : state) {
    auto f = ServerFrame::deserialize(text);
    if (!f) state.SkipWithError("rows frame did not read");
    std::vector<stored::WireMsg> stored_msgs;
    for (const auto& m : std::get<frame::Rows>(*f).rows)
      if (auto s = stored::WireMsg::from_value(wire_message_to_value(m))) stored_msgs.push_back(std::move(*s));
    benchmark::DoNotOptimize(stored_msgs);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  // The process's peak memory so far (the text and the building of it included) as a multiple
  // of the message size: an upper bound of what reading it takes (target: at most 5). This
  // case runs before the other large ones.
  state.counters["peak_rss_x_message"] = static_cast<double>(max_rss_kib()) * 1024.0 / static_cast<double>(text.size());
}
BENCHMARK(BM_Rows32MiBParseAndConvert)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Rows32MiBParseOnly(benchmark::State& state) {
  const std::string text = rows_frame(32u << 20);
  for (auto _ : state) {
    auto f = ServerFrame::deserialize(text);
    benchmark::DoNotOptimize(f);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Rows32MiBParseOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NlohmannParseRows32MiB(benchmark::State& state) {
  const std::string text = rows_frame(32u << 20);
  for (auto _ : state) {
    auto v = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NlohmannParseRows32MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

ClientFrame big_turn_start() {
  TurnStart t;
  t.conversation_id = "c";
  t.turn_id = "t";
  t.turn = 3;
  t.model = "auto";
  t.cwd = "/home/u/project";
  t.messages = messages(10u << 20);
  t.flags_requested = "harness flags: log=live";
  return ClientFrame(std::move(t));
}

void BM_TurnStartSerialize10MB(benchmark::State& state) {
  const ClientFrame f = big_turn_start();
  std::string out;
  for (auto _ : state) {
    out.clear();
    (void)ClientFrame::serialize(f, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_TurnStartSerialize10MB)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_NlohmannDumpTurnStart10MB(benchmark::State& state) {
  std::string text;
  (void)ClientFrame::serialize(big_turn_start(), text);
  const auto v = nlohmann::ordered_json::parse(text);
  std::string out;
  for (auto _ : state) {
    out = v.dump();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_NlohmannDumpTurnStart10MB)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
