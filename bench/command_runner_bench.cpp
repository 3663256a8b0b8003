// Output throughput of the command runner beside the same pipeline into cat, and the cost of
// the read-only classifier on a 200-character line. The peak RSS counter is the process's
// high-water mark after the run.
#include <sys/resource.h>

#include <thread>

#include <benchmark/benchmark.h>

#include "agent/relay_client/tools/local_tools.h"
#include "agent/relay_client/guards/readonly_commands.h"
#include "drav/platform/child_commands.h"
#include "support/temp_home.h"

namespace {

using namespace drav;
constexpr const char* kPipeline = "head -c 200000000 /dev/zero | tr '\\0' a | fold -w 100";
constexpr double kBytes = 200'000'000.0 + 2'000'000.0;  // the line breaks fold adds

double peak_rss_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void BM_RunLocalCommand(benchmark::State& state) {
  drav::test::TempDir dir;
  for (auto _ : state) {
    // A pane that takes every line as it comes.
    auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
    std::thread pane([rx = std::move(rx)]() mutable {
      while (rx.recv()) {
      }
    });
    relay::RunOptions o;
    o.spill_file = dir / "spill.txt";
    auto out = relay::run_local_command(kPipeline, dir.path(), std::nullopt, agent::make_flag(), relay::RunDeadline{}, tx, o);
    tx = {};
    pane.join();
    if (out.exit_code != 0) state.SkipWithError("the pipeline failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(kBytes * static_cast<double>(state.iterations())));
  state.counters["peak_rss_mb"] = peak_rss_mb();
}
BENCHMARK(BM_RunLocalCommand)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PipelineIntoCat(benchmark::State& state) {
  for (auto _ : state) {
    auto st = platform::shell_command(std::string(kPipeline) + " | cat >/dev/null").output();
    if (!st || !st->status.success()) state.SkipWithError("the pipeline failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(kBytes * static_cast<double>(state.iterations())));
}
BENCHMARK(BM_PipelineIntoCat)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ClassifyReadOnly(benchmark::State& state) {
  std::string line = "git --no-pager log --oneline -n 20 2>/dev/null | grep -n fix | sort | uniq -c | head -n 5";
  while (line.size() < 200) line += " | wc -l";
  line.resize(200);
  const relay::ProgramLookup none = [](const std::string&) { return false; };
  for (auto _ : state) benchmark::DoNotOptimize(relay::classify_readonly_command(line, none));
}
BENCHMARK(BM_ClassifyReadOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
