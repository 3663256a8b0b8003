// The account pages' amount and date texts beside the C library's and std::to_chars, and the
// process-wide account caches read from 1 and 8 threads beside a bare mutex and string copy.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>

#include "agent/relay_client/account/account_texts.h"
#include "app/account/identity.h"

namespace {

constexpr std::int64_t kStart = 1700000000;

void BM_FormatDayAndTime(benchmark::State& state) {
  std::int64_t t = kStart;
  for (auto _ : state) {
    std::string s = drav::relay::format_day_and_time(t);
    benchmark::DoNotOptimize(s);
    t += 3677;
  }
}
BENCHMARK(BM_FormatDayAndTime);

// Comparator: the same text through gmtime_r and strftime.
void BM_GmtimeStrftime(benchmark::State& state) {
  std::int64_t t = kStart;
  for (auto _ : state) {
    const std::time_t tt = std::time_t(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[32];
    const std::size_t n = std::strftime(buf, sizeof buf, "%b %e at %l:%M %p", &tm);
    std::string s(buf, n);
    benchmark::DoNotOptimize(s);
    t += 3677;
  }
}
BENCHMARK(BM_GmtimeStrftime);

void BM_FormatCreditAmount(benchmark::State& state) {
  std::int64_t v = 1234567;
  for (auto _ : state) {
    std::string s = drav::relay::format_credit_amount(v);
    benchmark::DoNotOptimize(s);
    v += 7919;
  }
}
BENCHMARK(BM_FormatCreditAmount);

// Comparator: the bare digits into a string.
void BM_ToChars(benchmark::State& state) {
  std::int64_t v = 1234567;
  for (auto _ : state) {
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    std::string s(buf, end);
    benchmark::DoNotOptimize(s);
    v += 7919;
  }
}
BENCHMARK(BM_ToChars);

// A filled cache, as after a fetch: the title bar reads the initials and the main window the
// plan label every frame, from any thread.
void fill_caches() {
  static const bool filled = [] {
    drav::app::AccountInfo a;
    a.display_name = "Ada Lovelace";
    a.plan = "pro";
    drav::app::store_account_info(a);
    return true;
  }();
  (void)filled;
}

void BM_CachedInitials(benchmark::State& state) {
  fill_caches();
  for (auto _ : state) {
    std::string s = drav::app::account_initials();
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_CachedInitials)->Threads(1)->Threads(8)->UseRealTime();

void BM_CachedPlanLabel(benchmark::State& state) {
  fill_caches();
  for (auto _ : state) {
    auto s = drav::app::cached_plan_label();
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_CachedPlanLabel)->Threads(1)->Threads(8)->UseRealTime();

// Comparator: a bare std::mutex around a short string, copied out.
void BM_MutexStringCopy(benchmark::State& state) {
  static std::mutex m;
  static const std::string value = "AL";
  for (auto _ : state) {
    std::string s;
    {
      std::lock_guard g(m);
      s = value;
    }
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_MutexStringCopy)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
