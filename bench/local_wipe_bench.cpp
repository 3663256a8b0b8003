// delete_local_data over 10,000 mixed files (conversations, journals, checkpoints and files it
// keeps) beside `find DIR -type f -delete` on the same set. It runs on the GUI thread.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/account/local_wipe.h"
#include "settings/data_dirs.h"

namespace {

namespace fs = std::filesystem;

// Fills a folder with 10,000 tiny files and times how long the application's wipe, or find, takes
// to delete from it. Filling and clearing happen with the clock paused. Both work under one
// scratch folder, which main removes at the end.
constexpr int kFiles = 10'000;
const char* kKinds[] = {".json", ".events.jsonl", ".json.corrupt", ".ckpt", ".sqlite", ".txt", ".superseded", ".corrupt.3"};

// The first call creates the folder and points XDG_DATA_HOME at it; later calls return the same
// path.
const fs::path& scratch() {
  static const fs::path root = [] {
    auto p = fs::temp_directory_path() / ("drav-wipe-bench-" + std::to_string(::getpid()));
    fs::create_directories(p);
    ::setenv("XDG_DATA_HOME", p.c_str(), 1);
    return p;
  }();
  return root;
}

void fill(const fs::path& dir) {
  fs::create_directories(dir);
  // Cycles through the eight endings, 1,250 files of each: c0.json, c1.events.jsonl, c8.json.
  for (int i = 0; i < kFiles; ++i) std::ofstream(dir / ("c" + std::to_string(i) + kKinds[i % 8])) << "{}";
}

void BM_DeleteLocalData(benchmark::State& state) {
  // Has to run before the folder is looked up: the wipe takes no path, so XDG_DATA_HOME must
  // already point at the scratch folder.
  scratch();
  const fs::path dir = drav::settings::account_conversations_dir();
  for (auto _ : state) {
    state.PauseTiming();
    fill(dir);
    state.ResumeTiming();
    benchmark::DoNotOptimize(drav::app::delete_local_data());
    state.PauseTiming();
    // Clears whatever the wipe kept, so the next pass starts from the same 10,000 files.
    fs::remove_all(dir);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DeleteLocalData)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_FindDelete(benchmark::State& state) {
  const fs::path dir = scratch() / "find-copy";
  const std::string cmd = "find '" + dir.string() + "' -type f -delete";
  for (auto _ : state) {
    state.PauseTiming();
    fill(dir);
    state.ResumeTiming();
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("find failed");
    state.PauseTiming();
    fs::remove_all(dir);
    state.ResumeTiming();
  }
}
// find runs in a child process, whose work shows in wall time but not in this process's CPU time.
BENCHMARK(BM_FindDelete)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(scratch(), ec);
  return 0;
}
