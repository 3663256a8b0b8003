// The printable page of a 2 MB report with 1 MB of code, beside cmark-gfm's own rendering of
// the same text (the floor) and the code highlighter's own time over the same code.
#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstring>
#include <string>
#include <vector>

#include "agent/relay_client/pdf/pdf_highlight.h"
#include "agent/relay_client/pdf/pdf_html.h"

namespace {

std::string code_text() {
  std::string code;
  for (int i = 0; code.size() < 1'000'000; ++i) {
    code += "for (int i = 0; i < " + std::to_string(i) + "; ++i) { total += values[i] * 2; }  // <step>\n";
  }
  return code;
}

// The code cut into 20 blocks at line ends, so each fence closes its own block.
const std::vector<std::string>& code_blocks() {
  static const std::vector<std::string> blocks = [] {
    const std::string code = code_text();
    std::vector<std::string> out;
    std::size_t at = 0;
    for (std::size_t i = 1; i <= 20; ++i) {
      std::size_t end = i == 20 ? code.size() : code.find('\n', i * (code.size() / 20)) + 1;
      out.push_back(code.substr(at, end - at));
      at = end;
    }
    return out;
  }();
  return blocks;
}

const std::string& report() {
  static const std::string text = [] {
    std::string md = "# Benchmark report\n\n";
    for (int section = 0; md.size() < 2'000'000; ++section) {
      md += "## Section " + std::to_string(section) + "\n\nStatus: PASS\n\n";
      for (int p = 0; p < 8; ++p) {
        md += "Some *emphasised* words, a [link](https://example.com/" + std::to_string(p) +
              ") and `inline code` in a paragraph that runs on for a while to look like prose.\n\n";
      }
      md += "| Check | Result |\n|---|---|\n| build | ok |\n| tests | Failed |\n\n> Warning: flaky\n\n";
      if (section < 20) md += "```cpp\n" + code_blocks()[std::size_t(section)] + "```\n\n";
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

// The code blocks exactly as the report holds them, each with its own highlighter, as the
// page's conversion colours them.
void BM_HighlighterOwnTime(benchmark::State& state) {
  for (auto _ : state) {
    std::string out;
    drav::relay::CodeStyleSheet sheet;
    for (const std::string& text : code_blocks()) {
      drav::relay::CodeHighlighter hl(std::string_view("cpp"));
      std::size_t pos = 0;
      while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::size_t end = nl == std::string::npos ? text.size() : nl + 1;
        hl.append_line_html(std::string_view(text).substr(pos, end - pos), out, sheet);
        pos = end;
      }
    }
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_HighlighterOwnTime)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
