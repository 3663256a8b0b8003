// The edit tool's whitespace-tolerant line fallback on a 20 MB, 400,000-line file with a
// 40-line old_string found nowhere, beside grep -c -F -f on the same file and the plain
// regime's byte search, in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "agent/relay_client/tools/edit.h"

namespace {
namespace fs = std::filesystem;

// The same bytes are held twice: as strings for the two in-process edits and as files for grep.
struct Fixture {
  fs::path dir, file, old_file;
  std::string text, old_string;
  Fixture() {
    dir = fs::temp_directory_path() / ("drav-edit-match-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // 400,000 lines of 52 bytes are 20,800,000 bytes, below the 22,020,096 reserved here, so the
    // text never has to regrow.
    text.reserve(21u << 20);
    for (int i = 0; i < 400'000; ++i) {
      std::string line = "    value_" + std::to_string(i % 977) + " = compute(item_" + std::to_string(i) + ", 42);";
      // The longest line built above has 41 characters, so this pads and never cuts. Each line
      // ends in spaces that a byte search has to take literally.
      line.resize(51, ' ');
      text += line;
      text += '\n';
    }
    // No line of the text contains "missing_", so ignoring whitespace cannot produce a match
    // either.
    for (int i = 0; i < 40; ++i) old_string += "  missing_" + std::to_string(i) + " = nowhere(" + std::to_string(i) + ");\n";
    file = dir / "big.txt";
    old_file = dir / "old.txt";
    // Each temporary stream closes at the end of its statement, so both files are complete before
    // grep opens them.
    std::ofstream(file, std::ios::binary) << text;
    std::ofstream(old_file, std::ios::binary) << old_string;
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};
const Fixture& fx() {
  static const Fixture f;
  return f;
}

void BM_TolerantFallback(benchmark::State& state) {
  for (auto _ : state) {
    auto m = drav::relay::tolerant_edit(fx().text, fx().old_string, "x\n", false, "big.txt");
    // A match would end the search early and time something else, so it is reported as an error.
    if (m.content) state.SkipWithError("matched");
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_TolerantFallback)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_PlainByteSearch(benchmark::State& state) {
  for (auto _ : state) {
    auto m = drav::relay::plain_edit(fx().text, fx().old_string, "x\n", false, "big.txt");
    if (m.content) state.SkipWithError("matched");
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_PlainByteSearch)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_GrepFixedStrings(benchmark::State& state) {
  const std::string cmd = "grep -c -F -f '" + fx().old_file.string() + "' '" + fx().file.string() + "'";
  for (auto _ : state) {
    FILE* p = popen(cmd.c_str(), "r");
    char buf[64];
    // grep -c prints a count even when it is 0, but then exits with 1. The check is therefore on
    // having read output, not on the exit status.
    const std::size_t n = p ? fread(buf, 1, sizeof buf, p) : 0;
    if (p) pclose(p);
    if (n == 0) state.SkipWithError("grep failed");
    benchmark::DoNotOptimize(buf);
  }
}
BENCHMARK(BM_GrepFixedStrings)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
