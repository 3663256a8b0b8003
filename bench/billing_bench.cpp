// The Billing and Usage and Team pages: a usage-history frame over 5,000 conversations (10 of
// them open) and a Team page of 500 members, beside the toolkit's demo window drawn and
// rendered by the same harness; the throttled usage refresh and a no-op team fetch beside one
// uncontended mutex lock and unlock; the custom amount's parser beside std::from_chars.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "agent/saved/conversation_store.h"
#include "agent/relay_client/account/usage_days.h"
#include "app/settings_view/billing.h"
#include "app/settings_view/team.h"
#include "drav/ui/temp_memory.h"
#include "recording_reporter.h"
#include "support/ui_harness.h"
#include "target_line.h"

namespace {

using namespace drav;

// The caller passes now, so the ages in the list and the page drawn from it rest on the same
// instant.
std::vector<agent::ConversationListEntry> conversations(std::chrono::system_clock::time_point now) {
  std::vector<agent::ConversationListEntry> list(5000);
  for (std::size_t i = 0; i < list.size(); ++i) {
    auto& e = list[i];
    e.path = "/home/ada/.drav/conversations/c" + std::to_string(i) + ".json";
    e.title = "Refactor the relay client, step " + std::to_string(i);
    e.models = {"model-a", "model-b"};
    // The largest value is 1000 + 4999 * 997 = 4,985,003, well inside 32 bits.
    e.tokens = std::uint32_t(1000 + i * 997);
    e.tool_calls = std::uint32_t(i % 40);
    e.context_used = float(i % 100);
    // The list runs from newest to oldest; the last entry is 4999 * 8 = 39,992 minutes old, about
    // 27.8 days.
    e.time = now - std::chrono::minutes(i * 8);  // all within thirty days
  }
  return list;
}

void BM_UsageHistoryFrame(benchmark::State& state) {
  test::UiHarness h;
  const auto now = std::chrono::system_clock::now();
  const auto list = conversations(now);
  std::vector<relay::UsageDay> days(30, relay::UsageDay{"2025-03-07", 12, 4, 1, 3, 1000, 200});
  const std::optional<std::vector<relay::UsageDay>> stored = days;
  // The first ten cards are marked open from inside a frame, under keys made from the same paths
  // the list holds, before the page is first drawn.
  h.run(1, [&] {
    for (std::size_t i = 0; i < 10; ++i) ui::temp_set<bool>(app::usage_card_open_key(list[i].path), true);
  });
  auto frame = [&] { app::usage_last_30_days_of(stored, &list, now); };
  // Three untimed frames come first, so one-time work of the early frames stays out of the figure.
  h.run(3, frame);
  for (auto _ : state) h.run(1, frame);
}
BENCHMARK(BM_UsageHistoryFrame)->Unit(benchmark::kMillisecond);

void BM_TeamPage500(benchmark::State& state) {
  test::UiHarness h;
  app::SettingsView view;
  view.account_email = "ada@example.com";
  relay::TeamInfo info;
  info.enabled = true;
  info.offer = relay::TeamOffer{};
  // t refers to the details inside info, so everything set through it lands there.
  relay::TeamDetails& t = info.team.emplace();
  t.name = "Acme";
  t.is_admin = true;
  t.status = "active";
  t.seats = 500;
  for (int i = 0; i < 500; ++i) t.members.push_back({"member" + std::to_string(i) + "@example.com", i == 0});
  // This assignment copies info, so it has to follow the loop that adds the members; a later
  // change through t would not reach the view.
  view.team_page.info = info;
  // The same flag makes the fetch a no-op in BM_NoopTeamFetch; the page is drawn from the members
  // filled in above.
  view.team_page.fetch_started = true;
  auto frame = [&] { app::team_page(view); };
  h.run(3, frame);
  for (auto _ : state) h.run(1, frame);
}
BENCHMARK(BM_TeamPage500)->Unit(benchmark::kMillisecond)->Repetitions(5);

// Comparator: the toolkit's own demo window, with the same harness and the same three warm-up
// frames as the pages.
void BM_DemoWindow(benchmark::State& state) {
  test::UiHarness h;
  auto frame = [] { ImGui::ShowDemoWindow(); };
  h.run(3, frame);
  for (auto _ : state) h.run(1, frame);
}
BENCHMARK(BM_DemoWindow)->Unit(benchmark::kMillisecond);

void BM_ThrottledUsageRefresh(benchmark::State& state) {
  // The function runs again for each repetition, so the remembered time is cleared to let every
  // round begin from the same state.
  relay::forget_usage_fetch_time();
  relay::request_usage_refresh({});  // the one start; every later call is inside the minute
  for (auto _ : state) relay::request_usage_refresh({});
}
BENCHMARK(BM_ThrottledUsageRefresh)->Unit(benchmark::kNanosecond)->Repetitions(5);

void BM_NoopTeamFetch(benchmark::State& state) {
  app::TeamPageState s;
  s.fetch_started = true;
  for (auto _ : state) {
    app::start_team_fetch(s);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_NoopTeamFetch)->Unit(benchmark::kNanosecond)->Repetitions(5);

// Comparator: one uncontended lock and unlock.
void BM_MutexPair(benchmark::State& state) {
  // The mutex is local and one thread uses it, so the lock is never contended.
  std::mutex m;
  for (auto _ : state) {
    m.lock();
    benchmark::DoNotOptimize(&m);
    m.unlock();
  }
}
BENCHMARK(BM_MutexPair)->Unit(benchmark::kNanosecond)->Repetitions(5);

void BM_ParseCustomAmount(benchmark::State& state) {
  const std::string text = "250";
  for (auto _ : state) benchmark::DoNotOptimize(app::parse_custom_amount(text));
}
BENCHMARK(BM_ParseCustomAmount)->Unit(benchmark::kNanosecond)->Repetitions(5);

// Comparator: the same digits through std::from_chars.
void BM_FromChars(benchmark::State& state) {
  const std::string text = "250";
  for (auto _ : state) {
    // std::from_chars leaves v alone when it fails, so it starts from zero each time; handing v to
    // DoNotOptimize keeps the parsed value from being discarded.
    std::int64_t v = 0;
    benchmark::DoNotOptimize(std::from_chars(text.data(), text.data() + text.size(), v));
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_FromChars)->Unit(benchmark::kNanosecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  // The repeated ones take turns, and each goal reads the median of their rounds.
  auto args = drav::bench::interleaved_args(argc, argv);
  // The count is argc + 1 because the list from interleaved_args is read as one entry longer than
  // the command line. Initialize may lower n as it takes out the flags it knows.
  int n = argc + 1;
  benchmark::Initialize(&n, args.data());
  // This reporter takes the place of the default one and keeps the times that the goals below look
  // up by name.
  drav::bench::RecordingReporter runs;
  benchmark::RunSpecifiedBenchmarks(&runs);
  benchmark::Shutdown();
  // Stays true when a filter leaves a goal's benchmarks out: such a goal is skipped, not counted
  // as missed.
  bool ok = true;
  char figures[128];
  // A lookup is empty for a benchmark that did not run, so each one is tested before it is
  // dereferenced.
  auto both = [&](const char* a, const char* b) { return runs.ms(a) && runs.ms(b); };
  if (both("BM_UsageHistoryFrame", "BM_DemoWindow")) {
    const double u = *runs.ms("BM_UsageHistoryFrame"), d = *runs.ms("BM_DemoWindow");
    std::snprintf(figures, sizeof figures, "%.3f ms, demo window %.3f ms", u, d);
    // Only the page's own time decides this goal; the demo window's time is printed for scale.
    // Using &= still calls report_target after an earlier miss, so every goal that has its figures
    // is printed.
    ok &= drav::bench::report_target("usage history frame, 5,000 conversations <= 2 ms", u <= 2, figures);
  }
  if (auto t = runs.ms("BM_TeamPage500")) {
    std::snprintf(figures, sizeof figures, "%.3f ms", *t);
    ok &= drav::bench::report_target("team page, 500 members <= 1 ms", *t <= 1, figures);
  }
  if (both("BM_ThrottledUsageRefresh", "BM_MutexPair") && runs.ms("BM_NoopTeamFetch")) {
    // Times come in milliseconds, and 1e6 turns them into nanoseconds: 0.00002 ms is 20 ns.
    const double r = *runs.ms("BM_ThrottledUsageRefresh") * 1e6, f = *runs.ms("BM_NoopTeamFetch") * 1e6,
                 m = *runs.ms("BM_MutexPair") * 1e6;
    std::snprintf(figures, sizeof figures, "refresh %.1f ns, team fetch %.1f ns, mutex %.1f ns", r, f, m);
    // Both calls must pass on their own: with a mutex pair at 15 ns, each may take up to 30 ns.
    ok &= drav::bench::report_target("throttled refresh and no-op team fetch within 2x of a mutex pair",
                                     r <= 2 * m && f <= 2 * m, figures);
  }
  if (both("BM_ParseCustomAmount", "BM_FromChars")) {
    const double p = *runs.ms("BM_ParseCustomAmount") * 1e6, c = *runs.ms("BM_FromChars") * 1e6;
    std::snprintf(figures, sizeof figures, "%.1f ns, from_chars %.1f ns", p, c);
    // The limit moves with the comparator measured in the same run: 5 ns for from_chars allows 20
    // ns here.
    ok &= drav::bench::report_target("custom amount parse within 4x of from_chars", p <= 4 * c, figures);
  }
  // A missed goal becomes exit status 1, so a calling script can tell without reading the output.
  return ok ? 0 : 1;
}
