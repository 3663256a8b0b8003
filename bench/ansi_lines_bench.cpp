// A finished block's conversion of 1 MB of captured output into styled lines:
// 0 one colour change per word (the worst case), 1 one colour per line as
// `git diff --color` prints, 2 short uncoloured lines as `seq` prints.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "drav/shell/ansi.h"
#include "terminal_payloads.h"

namespace {

constexpr std::size_t kText = 1'000'000;

std::string diff_like() {
  std::string out;
  std::mt19937 rng(4);
  static const char* kColours[] = {"\x1b[32m+", "\x1b[31m-", "\x1b[36m@@ ", "\x1b[1m"};
  while (out.size() < kText) {
    out += kColours[rng() % 4];
    std::size_t len = 20 + rng() % 60;
    for (std::size_t i = 0; i < len; ++i) out.push_back(static_cast<char>('a' + rng() % 26));
    out += "\x1b[m\n";
  }
  return out.substr(0, kText);
}

std::string seq_like() {
  std::string out;
  for (unsigned i = 1; out.size() < kText; ++i) out += std::to_string(i) + "\r\n";
  return out.substr(0, kText);
}

void BM_AnsiToLines(benchmark::State& state) {
  const std::string text = state.range(0) == 0 ? drav::bench::sgr_per_word(kText) : state.range(0) == 1 ? diff_like() : seq_like();
  for (auto _ : state) {
    auto lines = drav::shell::ansi_to_lines(text);
    benchmark::DoNotOptimize(lines.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_AnsiToLines)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
