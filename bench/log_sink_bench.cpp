// 8 threads x 50,000 lines through write_log_line with both logs on, beside raw
// O_APPEND write(2) of the same lines (to one file, and to two files as the sink does).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "drav/core/log_sink.h"

namespace {

// Sends 400,000 generated lines from eight threads through the log sink, and the same lines
// through plain appends to one or two files. Both sides share the thread runner and the line
// builder, so they differ in the writing alone. Each benchmark empties its own folder under one
// temporary directory before it starts.
constexpr int kThreads = 8;
constexpr int kLinesPerThread = 50'000;

std::filesystem::path bench_dir() {
  static const std::filesystem::path dir = [] {
    // mkdtemp replaces the X characters in place, so the path has to be in a string that can be
    // changed.
    std::string tmpl = (std::filesystem::temp_directory_path() / "drav-logbench-XXXXXX").string();
    return std::filesystem::path(::mkdtemp(tmpl.data()));
  }();
  return dir;
}

// The text has no line break at its end; the raw benchmark adds its own.
std::string line_for(int thread, int i) {
  return R"({"event":"mcp_call","source":"bench","tool":"tools_list","arg_bytes":)" +
         std::to_string(i) + R"(,"result_bytes":)" + std::to_string(thread) +
         R"(,"ms":12,"outcome":"ok"})";
}

template <class Fn>
void run_threads(Fn fn) {
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is copied because the loop goes on changing t. fn is shared by all eight
    // threads, so it must bear concurrent calls; the joins below keep the reference valid.
    threads.emplace_back([t, &fn] {
      for (int i = 0; i < kLinesPerThread; ++i) fn(t, i);
    });
  }
  for (auto& th : threads) th.join();
}

void BM_WriteLogLine(benchmark::State& state) {
  auto dir = bench_dir() / "sink";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  ::unsetenv("DRAV_SUPPORT_LOG");
  ::setenv("DRAV_DEBUG_LOG", (dir / "debug.log").c_str(), 1);
  // The variables are set first, then the sink is reset and opened on this run's folder.
  drav::core::reset_log_sink_for_tests();
  drav::core::open_debug_log(dir);
  for (auto _ : state) {
    run_threads([](int t, int i) { drav::core::write_log_line(line_for(t, i)); });
  }
  state.SetItemsProcessed(state.iterations() * kThreads * kLinesPerThread);
  drav::core::reset_log_sink_for_tests();
  ::unsetenv("DRAV_DEBUG_LOG");
}
// The work happens in other threads, so wall time is measured instead of the main thread's CPU
// time.
BENCHMARK(BM_WriteLogLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_RawAppendWrite(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  auto dir = bench_dir() / ("raw" + std::to_string(files));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::vector<int> fds;
  for (int f = 0; f < files; ++f) {
    fds.push_back(::open((dir / ("raw" + std::to_string(f) + ".log")).c_str(),
                         O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  }
  for (auto _ : state) {
    run_threads([&](int t, int i) {
      std::string line = line_for(t, i);
      // Added before the write, so line and line break go out in one append and another thread's
      // line cannot come between them.
      line.push_back('\n');
      for (int fd : fds) {
        if (::write(fd, line.data(), line.size()) < 0) std::abort();
      }
    });
  }
  for (int fd : fds) ::close(fd);
  state.SetItemsProcessed(state.iterations() * kThreads * kLinesPerThread);
}
BENCHMARK(BM_RawAppendWrite)->Arg(1)->Arg(2)->ArgName("files")->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
