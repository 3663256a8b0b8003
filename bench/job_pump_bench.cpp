// A job's output through the pump into its collected output, beside cat reading the same
// command's output into /dev/null.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "agent/harness/threads.h"
#include "drav/platform/command.h"

namespace {

using namespace drav;

constexpr const char* kCommand = "seq 1 20000000";
// Digits plus one newline per number: 78,888,888 bytes for 1 to 9,999,999, and 10,000,001 numbers
// of 9 bytes each for the rest. It must change together with kCommand.
constexpr std::int64_t kBytes = 168'888'897;  // what the command prints

void BM_PumpSeq(benchmark::State& state) {
  for (auto _ : state) {
    platform::Command cmd("/bin/sh");
    cmd.arg("-c").arg(kCommand).set_stdin(platform::Stdio::null()).set_stdout(platform::Stdio::piped());
    auto child = cmd.spawn();
    if (!child) {
      state.SkipWithError("spawn failed");
      return;
    }
    auto out = std::make_shared<relay::JobOutput>();
    // The pump runs on this thread, not a new one, and takes over the pipe. It has to come before
    // wait(): a child whose output nobody reads blocks once the pipe is full and would never exit.
    relay::job_output_pump_thread(out, std::move(child->stdout_pipe));
    (void)child->wait();
    benchmark::DoNotOptimize(out->text.size());
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
// Wall time is used because much of the work happens in the child process, which this thread's CPU
// time would not show.
BENCHMARK(BM_PumpSeq)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_CatSeq(benchmark::State& state) {
  for (auto _ : state)
    if (std::system((std::string(kCommand) + " | cat > /dev/null").c_str()) != 0) std::abort();
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_CatSeq)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
