// The coordination tools' costs beside their comparators, measured in the same run: an
// orchestration round trip to a pane host drained by a 60 Hz frame loop against a bare
// channel ping-pong, the connector-kind check on a 1 MB result against nlohmann's parse alone,
// and worker names from 10 KB task texts. A summary with the targets prints at the end.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "agent/relay_client/tools/mcp_tool.h"
#include "agent/relay_client/tools/orchestrate.h"

namespace {

using namespace drav;
using Clock = std::chrono::steady_clock;
constexpr auto kFrame = std::chrono::microseconds(16'667);

double p99_ms(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, v.size() * 99 / 100)];
}
std::vector<double> g_round_trips, g_ping_pongs;
// Requests answered no later than the first frame that began after they were sent.
int g_next_frame = 0, g_requests = 0;
double g_kind_ns = 0, g_parse_ns = 0, g_name_ns = 0;

// The host drains its queue once a frame, as the window does, and answers every request.
void BM_OrchestrationRoundTrip(benchmark::State& state) {
  auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
  std::atomic<bool> stop{false};
  std::atomic<long> frames_done{0};
  std::thread host([&, rx = std::move(rx)]() mutable {
    auto next = Clock::now();
    while (!stop.load()) {
      next += kFrame;
      std::this_thread::sleep_until(next);
      const long frame = frames_done.load() + 1;
      while (auto e = rx.try_recv())
        if (auto* o = std::get_if<agent::event::Orchestration>(&*e))
          (void)o->request.answer.try_send(std::to_string(frame));
      frames_done.store(frame);
    }
  });
  g_round_trips.clear();
  g_next_frame = g_requests = 0;
  // Requests come at any point of a frame, not in step with it.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> phase_us(0, 16'666);
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::microseconds(phase_us(rng)));
    const auto t0 = Clock::now();
    const long before = frames_done.load();
    agent::PaneRequest r;
    r.kind = agent::PaneRequestKind::ListPanes;
    auto answer = relay::orchestration_round(tx, std::move(r));
    benchmark::DoNotOptimize(answer);
    // Frame before+1 may have been draining already when the request went out; before+2 began after it.
    ++g_requests;
    if (answer && std::stol(*answer) <= before + 2) ++g_next_frame;
    g_round_trips.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  stop = true;
  host.join();
  state.counters["p99_ms"] = p99_ms(g_round_trips);
}
BENCHMARK(BM_OrchestrationRoundTrip)->Iterations(300)->UseRealTime();

void BM_BareChannelPingPong(benchmark::State& state) {
  auto [req_tx, req_rx] = core::make_channel<int>(std::nullopt);
  auto [ans_tx, ans_rx] = core::make_channel<int>(std::nullopt);
  std::thread host([req_rx = std::move(req_rx), ans_tx = std::move(ans_tx)]() mutable {
    while (auto v = req_rx.recv()) (void)ans_tx.send(*v);
  });
  g_ping_pongs.clear();
  for (auto _ : state) {
    const auto t0 = Clock::now();
    (void)req_tx.send(1);
    benchmark::DoNotOptimize(ans_rx.recv());
    g_ping_pongs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  req_tx = {};
  host.join();
  state.counters["p99_ms"] = p99_ms(g_ping_pongs);
}
BENCHMARK(BM_BareChannelPingPong)->Iterations(300)->UseRealTime();

const std::string& one_mb_result() {
  static const std::string text = [] {
    nlohmann::json doc = {{"kind", "st.invoices"}, {"data", nlohmann::json::array()}};
    for (int i = 0; doc.dump().size() < (1u << 20); ++i)
      for (int j = 0; j < 100; ++j)
        doc["data"].push_back({{"id", "in_" + std::to_string(i * 100 + j)}, {"amount", 1299 + j}, {"paid", j % 2 == 0},
                               {"customer", {{"name", "Customer " + std::to_string(j)}, {"email", "c@example.com"}}}});
    return doc.dump();
  }();
  return text;
}

void BM_ConnectorCardKind1MB(benchmark::State& state) {
  const std::string& text = one_mb_result();
  for (auto _ : state) benchmark::DoNotOptimize(relay::connector_card_kind(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ConnectorCardKind1MB)->Unit(benchmark::kMillisecond);

void BM_NlohmannParse1MB(benchmark::State& state) {
  const std::string& text = one_mb_result();
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text, nullptr, false));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NlohmannParse1MB)->Unit(benchmark::kMillisecond);

void BM_DeriveWorkerName10KB(benchmark::State& state) {
  // A long first clause, so the whole text is scanned and split.
  std::string task = "Use the staging database; first check the logs; ";
  while (task.size() < 10 * 1024) task += "refactor the session cache and its eviction rules for the login flow ";
  for (auto _ : state) benchmark::DoNotOptimize(relay::derive_worker_name(task));
}
BENCHMARK(BM_DeriveWorkerName10KB)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's mean for the summary.
class Summary : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const std::string n = r.benchmark_name();
      const double ns = r.GetAdjustedRealTime() * (r.time_unit == benchmark::kMillisecond   ? 1e6
                                                   : r.time_unit == benchmark::kMicrosecond ? 1e3
                                                                                            : 1.0);
      if (n.starts_with("BM_ConnectorCardKind1MB")) g_kind_ns = ns;
      if (n.starts_with("BM_NlohmannParse1MB")) g_parse_ns = ns;
      if (n.starts_with("BM_DeriveWorkerName10KB")) g_name_ns = ns;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Summary reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double added = p99_ms(g_round_trips) - p99_ms(g_ping_pongs);
  std::printf("\norchestration round trip p99 %.2f ms, bare ping-pong p99 %.3f ms: added %.2f ms (target <= 16.7) %s\n",
              p99_ms(g_round_trips), p99_ms(g_ping_pongs), added, added <= 16.7 ? "ok" : "MISSED");
  std::printf("answered by the next frame: %d of %d requests\n", g_next_frame, g_requests);
  if (g_parse_ns > 0)
    std::printf("connector_card_kind 1 MB %.2f ms vs nlohmann parse %.2f ms: %.2fx (target <= 1.2x) %s\n", g_kind_ns / 1e6,
                g_parse_ns / 1e6, g_kind_ns / g_parse_ns, g_kind_ns <= 1.2 * g_parse_ns ? "ok" : "MISSED");
  std::printf("derive_worker_name 10 KB %.2f us (target <= 50 us) %s\n", g_name_ns / 1e3,
              g_name_ns <= 50e3 ? "ok" : "MISSED");
  benchmark::Shutdown();
  return 0;
}
