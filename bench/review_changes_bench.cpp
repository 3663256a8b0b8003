// The change list's diff parser on a 200 MB diff (its caps reached) beside `git apply --numstat`
// on the same file, and word completions over a 1 MB document.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "review/diff.h"
#include "review/lang.h"

namespace {
namespace fs = std::filesystem;

const fs::path& diff_file() {
  static const fs::path path = [] {
    const fs::path p = fs::temp_directory_path() / ("review_changes_bench_" + std::to_string(::getpid()) + ".diff");
    std::ofstream out(p, std::ios::binary);
    std::string hunk;
    for (int i = 0; i < 1000; ++i) hunk += "-old line number " + std::to_string(i) + " of the file\n+new line number " +
                                           std::to_string(i) + " of the file\n";
    std::size_t written = 0;
    for (int f = 0; written < 200'000'000; ++f) {
      const std::string name = "src/file" + std::to_string(f) + ".txt";
      const std::string head = "diff --git a/" + name + " b/" + name + "\n--- a/" + name + "\n+++ b/" + name +
                               "\n@@ -1,1000 +1,1000 @@\n";
      out << head << hunk;
      written += head.size() + hunk.size();
    }
    return p;
  }();
  return path;
}

const std::string& diff_text() {
  static const std::string text = [] {
    std::ifstream in(diff_file(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  return text;
}

long max_rss_mb() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024;
}

void BM_ParseReviewDiff(benchmark::State& state) {
  const std::string& text = diff_text();
  std::size_t files = 0;
  for (auto _ : state) {
    auto list = drav::review::parse_review_diff(text);
    files = list.size();
    benchmark::DoNotOptimize(list);
  }
  state.counters["files"] = static_cast<double>(files);
  state.counters["input_mb"] = static_cast<double>(text.size() / 1'000'000);
  state.counters["max_rss_mb"] = static_cast<double>(max_rss_mb());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_GitApplyNumstat(benchmark::State& state) {
  const std::string cmd = "git apply --numstat '" + diff_file().string() + "' >/dev/null";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("git apply failed");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(diff_file())));
}

void BM_WordCompletionsOneMegabyte(benchmark::State& state) {
  std::string doc;
  for (int i = 0; doc.size() < 1'000'000; ++i) doc += "fn item_" + std::to_string(i % 5000) + "(value: usize) { format(x); }\n";
  for (auto _ : state) benchmark::DoNotOptimize(drav::review::word_completions(doc, "fo"));
}

BENCHMARK(BM_ParseReviewDiff)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GitApplyNumstat)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WordCompletionsOneMegabyte)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::error_code ec;
  fs::remove(diff_file(), ec);
  return 0;
}
