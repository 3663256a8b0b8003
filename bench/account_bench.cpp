// The account pages' amount and date texts beside the C library's and std::to_chars.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <ctime>
#include <string>

#include "agent/relay_client/account/account_texts.h"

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

}  // namespace

BENCHMARK_MAIN();
