// read_file on a 1 GB text file beside `sha256sum` of it; the reader's peak memory is
// reported as rss_peak_mb (the file is streamed, only the window is kept).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "agent/relay_client/tools/file_tools.h"
#include "drav/platform/child_commands.h"

namespace {

namespace fs = std::filesystem;

// Compares the file-reading tool with a child process hashing the same log. The first call to
// big_file() writes the log, ahead of the timed loop; later calls return the stored path, and main
// removes the folder after the runs.
const fs::path& big_file() {
  static const fs::path p = [] {
    const fs::path dir = fs::temp_directory_path() / ("drav-read-file-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream out(dir / "big.log", std::ios::binary);
    std::string block;
    for (int i = 0; i < 16'384; ++i) block += "2026-12-17 12:00:00 INFO request served in 12 ms path=/api/" + std::to_string(i % 997) + "\n";
    // Whole blocks of 16,384 lines are written until 1 GiB is reached, so the file ends on a
    // complete line and runs over by less than one block.
    for (std::uint64_t written = 0; written < (1ull << 30); written += block.size()) out << block;
    return dir / "big.log";
  }();
  return p;
}

double peak_rss_mb() {
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  // Linux gives ru_maxrss in KiB, so 51200 becomes 50.
  return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

void BM_ReadFileTool(benchmark::State& state) {
  const fs::path& p = big_file();
  // The peak never falls, so it is read once the file exists but before the tool runs; only a rise
  // above this value can be put down to the reading.
  const double before = peak_rss_mb();
  const auto args = drav::relay::ToolArgs::parse(nlohmann::json{{"path", p.string()}}.dump());
  for (auto _ : state) {
    auto out = drav::relay::tool_local_files("read_file", args, p.parent_path(), std::nullopt, true);
    if (!out.observation) state.SkipWithError("no observation");
    benchmark::DoNotOptimize(out);
  }
  state.counters["rss_peak_mb"] = peak_rss_mb();
  state.counters["rss_before_mb"] = before;
}
BENCHMARK(BM_ReadFileTool)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Sha256sum(benchmark::State& state) {
  const fs::path& p = big_file();
  for (auto _ : state) {
    auto out = drav::platform::shell_command("sha256sum '" + p.string() + "'").output();
    benchmark::DoNotOptimize(out);
  }
}
// The hashing happens in a child, whose work this process's CPU time would leave out, so wall time
// is used.
BENCHMARK(BM_Sha256sum)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::error_code ec;
  fs::remove_all(big_file().parent_path(), ec);
  return 0;
}
