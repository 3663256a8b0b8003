// The search worker on a generated 200 MB tree where 1,000,000 lines match, beside
// `rg … | head -500` run by the shell. The worker reads the program's output as it comes and
// ends it after 500 lines; RSS growth is reported as a counter.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "drav/platform/child_commands.h"
#include "tools/search.h"

namespace {

namespace fs = std::filesystem;

// 100 files of 2 MB: 10,000 lines each of 200 bytes, every line matching.
const fs::path& tree() {
  static const fs::path root = [] {
    fs::path r = fs::temp_directory_path() / ("drav-search-bench-" + std::to_string(::getpid()));
    fs::create_directories(r);
    std::string chunk;
    const std::string line = std::string(190, 'x') + " needle\n";
    for (int i = 0; i < 10000; ++i) chunk += line;
    for (int f = 0; f < 100; ++f) std::ofstream(r / ("f" + std::to_string(f) + ".txt"), std::ios::binary) << chunk;
    std::atexit([] { fs::remove_all(fs::temp_directory_path() / ("drav-search-bench-" + std::to_string(::getpid()))); });
    return r;
  }();
  return root;
}

long rss_kib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return 0;
}

void BM_RipgrepSearch(benchmark::State& state) {
  const fs::path& root = tree();
  const long before = rss_kib();
  std::size_t hits = 0;
  for (auto _ : state) hits = drav::tools::ripgrep_search(root, "needle", true, false).hits.size();
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["rss_growth_kib"] = static_cast<double>(rss_kib() - before);
}
BENCHMARK(BM_RipgrepSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RgPipedToHead(benchmark::State& state) {
  const fs::path& root = tree();
  for (auto _ : state) {
    auto out = drav::platform::shell_command_in_dir(
                   "rg --line-number --no-heading --with-filename --color never -F -- needle . | head -500", root)
                   .output();
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_RgPipedToHead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
