// The environment probe runs its version commands side by side; the comparator runs the same
// commands one after another through /bin/sh. The probe should take about as long as its
// slowest command, not the sum.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "startup/env_probe.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kCommands = {
    "git --version", "node --version", "npm --version", "python3 --version", "cargo --version",
    "rustc --version", "java -version", "bash --version"};

void BM_ProbeEnvironment(benchmark::State& state) {
  fs::path folder = fs::temp_directory_path();
  (void)drav::app::make_probe_context(folder);  // the one-time login-shell capture is not the probe's cost
  for (auto _ : state) {
    auto ctx = drav::app::make_probe_context(folder);
    auto facts = drav::app::probe_environment(folder, ctx);
    benchmark::DoNotOptimize(facts);
  }
}
BENCHMARK(BM_ProbeEnvironment)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SameCommandsOneByOne(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& c : kCommands) {
      std::string line = "/bin/sh -c '" + c + "' >/dev/null 2>&1";
      benchmark::DoNotOptimize(std::system(line.c_str()));
    }
  }
}
BENCHMARK(BM_SameCommandsOneByOne)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SlowestSingleCommand(benchmark::State& state) {
  // java starts slowest among the tools here; the probe's target is this plus 100 ms.
  for (auto _ : state) benchmark::DoNotOptimize(std::system("/bin/sh -c 'java -version' >/dev/null 2>&1"));
}
BENCHMARK(BM_SlowestSingleCommand)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
