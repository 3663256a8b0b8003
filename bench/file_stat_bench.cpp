// The tools' stat of a 200 MB file (size, time, content hash) beside sha256sum of the same
// file, in the same run (wall time: the comparator works in a child process).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "random_file.h"

#include "agent/relay_client/tools/fs.h"

namespace {
namespace fs = std::filesystem;
constexpr std::int64_t kBytes = 200ll << 20;

const drav::bench::RandomFile& big() {
  static const drav::bench::RandomFile f("file-stat-bench", 200, 7);
  return f;
}

void BM_StatLocalFile(benchmark::State& state) {
  for (auto _ : state) {
    auto s = drav::relay::stat_local_file(big().path);
    if (!s.version()) state.SkipWithError("absent");
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_StatLocalFile)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_Sha256sum(benchmark::State& state) {
  const std::string cmd = "sha256sum '" + big().path.string() + "'";
  for (auto _ : state) {
    FILE* p = popen(cmd.c_str(), "r");
    char buf[256];
    const std::size_t n = p ? fread(buf, 1, sizeof buf, p) : 0;
    if (!p || pclose(p) != 0 || n < 64) state.SkipWithError("sha256sum failed");
    benchmark::DoNotOptimize(buf);
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_Sha256sum)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
