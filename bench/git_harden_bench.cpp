// Hardening a git command: a cache hit, a cold scan of the same repository, and one bare
// `git --version` spawn as the yardstick.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "drav/platform/child_commands.h"
#include "drav/platform/git_scan.h"

namespace {

// Builds a throwaway repository whose config holds a filter, a textconv and an ssh command, then
// times git_command on it with the scan cache filled and with it cleared. The path is a
// function-local static, so both benchmarks and the cleanup in main share one directory, made on
// the first call.
std::filesystem::path fixture() {
  static const std::filesystem::path repo = [] {
    auto dir = std::filesystem::temp_directory_path() / ("drav-harden-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The && chain makes the shell's status nonzero as soon as one step fails, which the check
    // below turns into an abort.
    std::string cmd = "cd '" + dir.string() +
                      "' && git init -q . && git config filter.x.clean 'x' && git config diff.y.textconv 'y' "
                      "&& git config core.sshCommand 'ssh -v'";
    if (std::system(cmd.c_str()) != 0) std::abort();
    return dir;
  }();
  return repo;
}

void BM_HardenCacheHit(benchmark::State& state) {
  auto repo = fixture();
  // Clearing first and then making one untimed call means every timed call finds the cache filled.
  drav::platform::clear_git_scan_cache();
  (void)drav::platform::git_command(repo);
  for (auto _ : state) benchmark::DoNotOptimize(drav::platform::git_command(repo));
}
BENCHMARK(BM_HardenCacheHit)->Unit(benchmark::kMicrosecond);

void BM_HardenColdScan(benchmark::State& state) {
  auto repo = fixture();
  for (auto _ : state) {
    // This has to sit inside the loop, or only the first iteration would scan; its own cost is
    // part of the figure.
    drav::platform::clear_git_scan_cache();
    benchmark::DoNotOptimize(drav::platform::git_command(repo));
  }
}
BENCHMARK(BM_HardenColdScan)->Unit(benchmark::kMicrosecond);

void BM_GitVersionSpawn(benchmark::State& state) {
  for (auto _ : state) {
    auto out = drav::platform::scrubbed_command("git").arg("--version").output();
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_GitVersionSpawn)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::error_code ec;
  // Runs after the benchmarks since they use the directory; with the error_code overload a failed
  // removal does not throw.
  std::filesystem::remove_all(fixture(), ec);
  return 0;
}
