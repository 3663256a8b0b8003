// A bench that calls a function with arguments it does not take, as a stale bench would.
#include <benchmark/benchmark.h>

#include "agent/ui/composer/composer.h"

static void BM_Stale(benchmark::State& state) {
  for (auto _ : state) drav::agent::draw_prompt_box(nullptr, true);
}
BENCHMARK(BM_Stale);
BENCHMARK_MAIN();
