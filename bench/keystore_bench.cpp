// Cached key-store look-ups from 8 threads at once, beside the plain comparator: a
// shared_mutex over an unordered_map holding the same secret. Target: at most 1 µs a look-up
// and within 4x of the comparator.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "agent/mcp/key_store.h"
#include "drav/platform/credential_store.h"

namespace {

namespace mcp = drav::agent::mcp;

// Times keystore_get for one stored name and a locked map look-up, each on eight threads, and
// prints how they compare. setup_store() sets APPDATA to a temporary folder, installs an in-memory
// credential backend and puts the key, all ahead of the timed loop. The Ratio reporter notes both
// times as runs are reported and judges the targets at the end, which is why main() is written
// out: it has to pass that reporter in.
void setup_store() {
  // All eight threads call this. A local static is initialised once while the other threads wait,
  // so none of them looks up the key before the put has returned.
  static const bool once = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "drav-keystore-bench-XXXXXX").string();
    const char* dir = ::mkdtemp(tmpl.data());
    ::setenv("APPDATA", dir ? dir : "/tmp", 1);
    drav::platform::set_credential_backend(drav::platform::make_memory_credential_backend());
    (void)mcp::keystore_put("openai", "sk-bench-0123456789abcdef0123456789abcdef");
    return true;
  }();
  (void)once;
}

void BM_KeystoreGetCached(benchmark::State& state) {
  setup_store();
  const std::string name = "openai";
  for (auto _ : state) {
    auto got = mcp::keystore_get(name);
    benchmark::DoNotOptimize(got);
  }
}
BENCHMARK(BM_KeystoreGetCached)->Threads(8)->UseRealTime();

std::shared_mutex g_mu;
std::unordered_map<std::string, std::string> g_map = {{"openai", "sk-bench-0123456789abcdef0123456789abcdef"}};

void BM_Comparator_SharedMutexMap(benchmark::State& state) {
  const std::string name = "openai";
  for (auto _ : state) {
    std::string copy;
    {
      std::shared_lock lock(g_mu);
      copy = g_map.find(name)->second;
    }
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_Comparator_SharedMutexMap)->Threads(8)->UseRealTime();

class Ratio : public benchmark::ConsoleReporter {
 public:
  Ratio() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      // Skips the aggregates (mean, median) that repetitions add, so the figures come from single
      // runs.
      if (r.run_type != Run::RT_Iteration) continue;
      // Per look-up across the threads: real time of the batch over its iterations.
      const double ns = r.GetAdjustedRealTime();
      if (r.benchmark_name().starts_with("BM_KeystoreGetCached")) ours_ = ns;
      if (r.benchmark_name().starts_with("BM_Comparator")) theirs_ = ns;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // A figure stays 0 when its benchmark did not run, for example under a filter; there is then
    // no ratio to print.
    if (ours_ <= 0 || theirs_ <= 0) return;
    std::printf("keystore_get cached, 8 threads: %.0f ns (target <= 1 us: %s); shared_mutex map %.0f ns: %.1fx "
                "(target within 4x: %s)\n",
                ours_, ours_ <= 1000 ? "met" : "missed", theirs_, ours_ / theirs_, ours_ <= 4 * theirs_ ? "met" : "missed");
  }

 private:
  double ours_ = 0, theirs_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Ratio reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
