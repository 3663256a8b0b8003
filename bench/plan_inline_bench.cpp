// The inline run scanner on marker soup of 200 KB and 400 KB, beside a memchr pass.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "agent/ui/plan_editor/plan_inline.h"

namespace {

// Times a scan for inline Markdown runs over dense markers, and a bare search for one marker as
// the lower mark. The repeated pattern is 20 bytes long, so 200 KB is 204,800 bytes and holds
// 10,240 copies. Both cases run at two sizes, the second double the first, so time that grows
// faster than the text shows up as a falling byte rate.
std::string soup(std::size_t bytes) {
  std::string s;
  while (s.size() < bytes) s += "*a _b ~~c `d [e](f) ";
  s.resize(bytes);
  return s;
}

void BM_PlanInlineScan(benchmark::State& state) {
  const std::string text = soup(std::size_t(state.range(0)) * 1024);
  std::vector<drav::agent::PlanRun> runs;
  for (auto _ : state) {
    drav::agent::scan_plan_inline(text, false, runs);
    benchmark::DoNotOptimize(runs.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_PlanInlineScan)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);

void BM_MemchrPass(benchmark::State& state) {
  const std::string text = soup(std::size_t(state.range(0)) * 1024);
  for (auto _ : state) {
    std::size_t n = 0;
    const char* end = text.data() + text.size();
    // Stepping past each hit avoids finding it again; once no star is left, memchr returns null
    // and ends the loop.
    for (const char* p = text.data(); (p = static_cast<const char*>(std::memchr(p, '*', std::size_t(end - p)))); ++p)
      ++n;
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_MemchrPass)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
