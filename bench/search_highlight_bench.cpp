// The search tab's highlights for 500 hit rows of a regular-expression query, as drawn each
// frame: the cached pattern beside compiling the pattern for every row.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "drav/core/regex.h"
#include "tools/search.h"

namespace {

std::vector<std::string> rows() {
  std::vector<std::string> out;
  for (int i = 0; i < 500; ++i)
    out.push_back("let value_" + std::to_string(i) + " = parse_item(input, " + std::to_string(i * 7) +
                  ").map(|x| x.trim()).unwrap_or_default(); // parse " + std::to_string(i));
  return out;
}

const char* kQuery = "parse_?[a-z]*\\(";

void BM_CachedPatternFrame(benchmark::State& state) {
  const auto lines = rows();
  for (auto _ : state) {
    std::size_t n = 0;
    for (const auto& l : lines) n += drav::tools::search_line_matcher(l, kQuery, false, true).size();
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_CachedPatternFrame)->Unit(benchmark::kMicrosecond);

// The comparator: "(?i)" + the query compiled for each row of each frame.
void BM_CompilePerRowFrame(benchmark::State& state) {
  const auto lines = rows();
  for (auto _ : state) {
    std::size_t n = 0;
    for (const auto& l : lines) {
      auto re = drav::core::Regex::compile(std::string("(?i)") + kQuery);
      if (re) n += re->find_all(l).size();
    }
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_CompilePerRowFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
