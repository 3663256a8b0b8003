// Reading and writing a generated 1 MB plan, beside cmark-gfm parsing the same text.
#include <benchmark/benchmark.h>

#include <cmark-gfm.h>

#include <string>

#include "agent/ui/plan_editor/plan_document.h"

namespace {

using namespace drav::agent;

// Times a plan's round trip from Markdown to blocks and back, against a parse alone by cmark-gfm.
// Both cases read the same static text, built once on first use. Whole sections are added until
// the size reaches 1,048,576 bytes, so the text ends slightly above that and no section is cut
// short.
const std::string& plan_text() {
  static const std::string text = [] {
    std::string s;
    for (int i = 0; s.size() < (1u << 20); ++i) {
      s += "## Step " + std::to_string(i) + "\n\n";
      s += "Make the **parser** keep `spans` and [links](https://x.example/" + std::to_string(i) + ") intact.\n";
      s += "A second line of the paragraph.\n\n";
      s += "- [ ] write the test\n- [x] read the code\n    1. nested\n    2. items\n\n";
      s += "> a quoted remark  \n> on two lines\n\n";
      s += "```cpp\nint main() {\n  return 0;\n}\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n---\n\n";
    }
    return s;
  }();
  return text;
}

void BM_PlanParseAndWrite(benchmark::State& state) {
  const std::string& text = plan_text();
  for (auto _ : state) {
    auto blocks = parse_plan_markdown(text);
    std::string out = plan_markdown(blocks);
    benchmark::DoNotOptimize(out.data());
  }
  // The rate counts the input once, although each iteration both reads and writes it.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_PlanParseAndWrite)->Unit(benchmark::kMillisecond);

void BM_CmarkGfmParse(benchmark::State& state) {
  const std::string& text = plan_text();
  for (auto _ : state) {
    // No syntax extensions are attached here, so cmark-gfm reads the tables and task boxes as
    // ordinary text. The tree belongs to the caller, and freeing it is part of the measured time.
    cmark_node* doc = cmark_parse_document(text.data(), text.size(), CMARK_OPT_DEFAULT);
    benchmark::DoNotOptimize(doc);
    cmark_node_free(doc);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_CmarkGfmParse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
