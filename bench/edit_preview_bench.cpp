// The approval card's diff of two 40,000-line files with a 1,000-line change, beside GNU
// `diff -u` on the same files (its process start included).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "agent/relay_client/tools/edit_preview.h"
#include "drav/platform/child_commands.h"

namespace {

namespace fs = std::filesystem;

// The strings feed the in-process preview; dir holds the same two texts as files a and b for diff.
struct Pair {
  std::string before, after;
  fs::path dir;
};

const Pair& pair() {
  static const Pair p = [] {
    Pair r;
    // The fixed seed gives the same texts on every run. The generator also advances for the lines
    // that are later replaced, and each line carries its index, so no two lines of a text are
    // equal.
    std::mt19937 rng(7);
    for (int i = 0; i < 40'000; ++i) {
      const std::string line = "line " + std::to_string(i) + " value " + std::to_string(rng() % 100000) + "\n";
      r.before += line;
      // A 1,000-line block in the middle is rewritten.
      r.after += (i >= 20'000 && i < 21'000) ? "changed " + std::to_string(i) + "\n" : line;
    }
    r.dir = fs::temp_directory_path() / ("drav-edit-preview-bench-" + std::to_string(::getpid()));
    fs::create_directories(r.dir);
    std::ofstream(r.dir / "a", std::ios::binary) << r.before;
    std::ofstream(r.dir / "b", std::ios::binary) << r.after;
    return r;
  }();
  return p;
}

void BM_BuildEditPreview(benchmark::State& state) {
  const Pair& p = pair();
  for (auto _ : state) {
    auto pv = drav::relay::build_edit_preview("f", std::string_view(p.before), p.after);
    benchmark::DoNotOptimize(pv);
    if (pv.added != 1000 || pv.removed != 1000) state.SkipWithError("wrong counts");
  }
}
BENCHMARK(BM_BuildEditPreview)->Unit(benchmark::kMillisecond);

void BM_GnuDiffUnified(benchmark::State& state) {
  const Pair& p = pair();
  for (auto _ : state) {
    // The short names a and b resolve because the command runs in the pair's folder. diff exits
    // with 1 when files differ, which is the expected outcome here.
    auto out = drav::platform::shell_command_in_dir("diff -u a b", p.dir).output();
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_GnuDiffUnified)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::error_code ec;
  // If a filter skipped both benchmarks, this call creates the pair and then removes it.
  fs::remove_all(pair().dir, ec);
  return 0;
}
