// Observing a 256 MiB file (size, time and the SHA-256 digest's first 8 bytes) beside
// coreutils' sha256sum over the same file, timed in the same program (wall time: the
// comparator works in a child process).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "random_file.h"

#include "agent/relay_client/wire/records/file_observation.h"

namespace {

namespace fs = std::filesystem;

const drav::bench::RandomFile& big() {
  static const drav::bench::RandomFile f("hash64-bench", 256, 1);
  return f;
}

void BM_ObserveLocalFile(benchmark::State& state) {
  const auto& f = big();
  for (auto _ : state) {
    auto o = drav::relay::observe_local_file(f.path);
    if (!o.present()) state.SkipWithError("file not observed");
    benchmark::DoNotOptimize(o);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (256ll << 20));
}
BENCHMARK(BM_ObserveLocalFile)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

void BM_Sha256sumSameFile(benchmark::State& state) {
  const auto& f = big();
  const std::string cmd = "sha256sum '" + f.path.string() + "'";
  for (auto _ : state) {
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
      state.SkipWithError("sha256sum did not start");
      break;
    }
    char buf[256];
    std::size_t n = fread(buf, 1, sizeof buf, p);
    if (pclose(p) != 0 || n < 64) state.SkipWithError("sha256sum failed");
    benchmark::DoNotOptimize(buf);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (256ll << 20));
}
BENCHMARK(BM_Sha256sumSameFile)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
