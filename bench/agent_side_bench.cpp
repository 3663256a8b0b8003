// The agent pane's idle poll while phone-linked and held by a cloud run, beside eight
// uncontended mutex lock/unlock pairs; the phone summary and the e-mail excerpt of a 1 MB
// detail beside the report redaction alone; the plan document and title of a 1 MB reply
// beside a bare line split.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <mutex>

#include "agent/around_turn.h"
#include "agent/remote/remote.h"
#include "drav/core/redaction.h"
#include "support/counted_new.h"
#include "support/temp_home.h"

namespace {
using namespace drav::agent;

// Stands in for the window during a poll: repaint requests are dropped, and since it holds no
// state a clone is simply a new one.
struct Quiet final : UiContext {
  void request_repaint_after(std::chrono::milliseconds) override {}
  std::shared_ptr<UiContext> clone() const override { return std::make_shared<Quiet>(); }
};

// One long line without a newline, grown by whole phrases until it reaches 1 MiB, so it may end
// slightly above that size.
std::string big_detail() {
  std::string s;
  s.reserve(1 << 20);
  while (s.size() < (1u << 20)) s += "run make -C /opt/build target=all key=abcd \t";
  return s;
}

// A heading followed by repeated bullet, numbered and prose lines, giving the plan code a mix of
// line kinds. The text ends with a newline.
std::string big_reply() {
  std::string s = "## Goal: ship the thing\n";
  s.reserve(1 << 20);
  while (s.size() < (1u << 20)) s += "- step with some words in it\n1. another line of the plan\nplain prose line\n";
  return s;
}

// Sets up a session that is linked and has a cloud job, then measures repeated polls. The session
// state and timings must be in place before the first poll.
void BM_IdlePollHeld(benchmark::State& state) {
  drav::test::TempHome home;
  home.set_env("DRAV_TOKEN", "bench-token");
  AroundTurnTimings t;
  t.link_cache = std::chrono::hours(24);
  set_around_turn_timings(t);
  set_telegram_link_state(true);
  auto s = AgentSession::make(home.home(), std::nullopt, 1);
  s.relay_state = 1;
  s.conversation_id = "conversation-with-a-long-id";
  s.handoff = CloudHandoff{"job-1"};
  s.cloud_probe_at = std::chrono::steady_clock::now();
  Quiet ui;
  (void)should_poll_telegram_inbox();  // the poll just started, so none is due
  // One poll outside the measurement, so work done only the first time is kept out of the figures.
  s.poll(ui);
  const long before = drav::test::allocations();
  // Counting is on just around the loop, so setup adds nothing to the allocations per call.
  drav::test::count_allocations(true);
  for (auto _ : state) s.poll(ui);
  drav::test::count_allocations(false);
  state.counters["allocs_per_call"] =
      benchmark::Counter(static_cast<double>(drav::test::allocations() - before) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_IdlePollHeld);

// Each iteration covers all eight pairs, so the reported time is for the group, not for one lock.
// ClobberMemory makes the compiler treat memory as changed inside each locked section.
void BM_EightMutexPairs(benchmark::State& state) {
  std::mutex m[8];
  for (auto _ : state)
    for (auto& x : m) {
      x.lock();
      benchmark::ClobberMemory();
      x.unlock();
    }
}
BENCHMARK(BM_EightMutexPairs);

void BM_PhoneSummary1MB(benchmark::State& state) {
  const auto d = big_detail();
  for (auto _ : state) benchmark::DoNotOptimize(phone_approval_summary(d));
}
BENCHMARK(BM_PhoneSummary1MB)->Unit(benchmark::kMillisecond);

void BM_EmailExcerpt1MB(benchmark::State& state) {
  const auto d = big_detail();
  for (auto _ : state) benchmark::DoNotOptimize(result_email_excerpt(d));
}
BENCHMARK(BM_EmailExcerpt1MB)->Unit(benchmark::kMillisecond);

// The baseline for the two benchmarks above, run on the same input.
void BM_RedactReport1MB(benchmark::State& state) {
  const auto d = big_detail();
  for (auto _ : state) benchmark::DoNotOptimize(drav::core::redact_report_text(d, false));
}
BENCHMARK(BM_RedactReport1MB)->Unit(benchmark::kMillisecond);

void BM_PlanFromReply1MB(benchmark::State& state) {
  const std::vector<std::string> texts{big_reply()};
  for (auto _ : state) {
    auto doc = compose_plan_markdown(texts, {});
    // Dereferenced without a check, so big_reply must stay a text from which a document can be
    // composed. The time covers both the document and its title.
    benchmark::DoNotOptimize(plan_title(*doc));
  }
}
BENCHMARK(BM_PlanFromReply1MB)->Unit(benchmark::kMillisecond);

void BM_LineSplit1MB(benchmark::State& state) {
  const auto r = big_reply();
  for (auto _ : state) {
    // Created anew in each iteration, so the vector's growth is part of the baseline. The views
    // point into r, which outlives them.
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    for (auto nl = r.find('\n'); nl != std::string::npos; nl = r.find('\n', at)) {
      lines.emplace_back(r.data() + at, nl - at);
      at = nl + 1;
    }
    benchmark::DoNotOptimize(lines.data());
  }
}
BENCHMARK(BM_LineSplit1MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
