// The printable page of a 2 MB report with 1 MB of code, beside cmark-gfm's own rendering of
// the same text (the floor) and the code highlighter's own time over the same code.
#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstring>
#include <string>

#include "agent/relay_client/pdf_highlight.h"
#include "agent/relay_client/pdf_html.h"

namespace {

std::string code_text() {
  std::string code;
  for (int i = 0; code.size() < 1'000'000; ++i) {
    code += "for (int i = 0; i < " + std::to_string(i) + "; ++i) { total += values[i] * 2; }  // <step>\n";
  }
  return code;
}

const std::string& report() {
  static const std::string text = [] {
    std::string code = code_text();
    std::string md = "# Benchmark report\n\n";
    std::size_t per_block = code.size() / 20;
    for (int section = 0; md.size() < 2'000'000; ++section) {
      md += "## Section " + std::to_string(section) + "\n\nStatus: PASS\n\n";
      for (int p = 0; p < 8; ++p) {
        md += "Some *emphasised* words, a [link](https://example.com/" + std::to_string(p) +
              ") and `inline code` in a paragraph that runs on for a while to look like prose.\n\n";
      }
      md += "| Check | Result |\n|---|---|\n| build | ok |\n| tests | Failed |\n\n> Warning: flaky\n\n";
      if (section < 20) md += "```cpp\n" + code.substr(std::size_t(section) * per_block, per_block) + "```\n\n";
    }
    return md;
  }();
  return text;
}

void BM_MarkdownToHtml(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(drav::relay::markdown_to_html(report(), "Report", "/nonexistent"));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(report().size()));
}
BENCHMARK(BM_MarkdownToHtml)->Unit(benchmark::kMillisecond);

void BM_CmarkFloor(benchmark::State& state) {
  cmark_gfm_core_extensions_ensure_registered();
  for (auto _ : state) {
    char* html = cmark_markdown_to_html(report().data(), report().size(), CMARK_OPT_UNSAFE | CMARK_OPT_FOOTNOTES);
    benchmark::DoNotOptimize(html);
    free(html);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(report().size()));
}
BENCHMARK(BM_CmarkFloor)->Unit(benchmark::kMillisecond);

void BM_HighlighterOwnTime(benchmark::State& state) {
  std::string code = code_text();
  for (auto _ : state) {
    drav::relay::CodeHighlighter hl(std::string_view("cpp"));
    std::string out;
    std::size_t pos = 0;
    while (pos < code.size()) {
      std::size_t nl = code.find('\n', pos);
      std::size_t end = nl == std::string::npos ? code.size() : nl + 1;
      hl.append_line_html(std::string_view(code).substr(pos, end - pos), out);
      pos = end;
    }
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_HighlighterOwnTime)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
