// Splitting 64 KB skill files into front matter and body, beside yaml-cpp loading the same
// front matter block; bytes per second of the whole file for both.
#include <benchmark/benchmark.h>
#include <yaml-cpp/yaml.h>

#include <string>

#include "library/frontmatter.h"

namespace {

// A front matter of 200 keys (texts, a list, a map) and a body that fills the file to 64 KB.
const std::string& file_text() {
  static const std::string text = [] {
    std::string t = "---\nname: big-skill\ndescription: \"A skill whose front matter is long, for timing.\"\n";
    for (int i = 0; i < 190; ++i) t += "key" + std::to_string(i) + ": value number " + std::to_string(i) + " of the list\n";
    t += "tags: [alpha, beta, gamma, delta]\ninputs:\n";
    for (int i = 0; i < 8; ++i) t += "  - name: in" + std::to_string(i) + "\n    description: An input.\n";
    t += "---\n\n";
    while (t.size() < 65'536) t += "A line of the body, as a skill's steps would read, with some words in it.\n";
    t.resize(65'536);
    return t;
  }();
  return text;
}

void BM_SplitFrontMatter(benchmark::State& state) {
  const std::string& text = file_text();
  for (auto _ : state) benchmark::DoNotOptimize(drav::library::split_front_matter(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SplitFrontMatter);

void BM_YamlCppLoad(benchmark::State& state) {
  const std::string& text = file_text();
  const std::size_t end = text.find("\n---\n", 4);
  const std::string block = text.substr(4, end - 4);
  for (auto _ : state) benchmark::DoNotOptimize(YAML::Load(block));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_YamlCppLoad);

}  // namespace

BENCHMARK_MAIN();
