// A 50 KB agent reply (headings, lists, a table, 10 code blocks, 100 links) drawn in the
// headless harness: the first frame and a cached frame, beside cmark-gfm parsing and
// rendering it to HTML.
#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <memory>
#include <string>

#include "agent/ui/markdown_view/markdown.h"
#include "agent/ui/markdown_view/markdown_view.h"
#include "support/ui_harness.h"

namespace {

std::string reply() {
  static const std::string text = [] {
    std::string out;
    int links = 0, code = 0;
    for (int section = 0; out.size() < 50 * 1024; ++section) {
      out += "## Section " + std::to_string(section) + "\n\nThis part explains **what changed** and *why*, with `inline code`.\n";
      for (int i = 0; i < 4 && links < 100; ++i, ++links)
        out += "See [the page " + std::to_string(links) + "](https://example.com/p/" + std::to_string(links) + ") now.\n";
      out += "\n- first point\n- second point\n  - nested\n1. step one\n2. step two\n\n";
      if (section == 2) out += "| Name | Kind | Size |\n|---|---|---|\n| core | lib | 12 |\n| app | bin | 4 |\n\n";
      if (code < 10) {
        ++code;
        out += "```rust\nfn main() {\n    let x = 42; // answer\n    println!(\"{x}\");\n}\n```\n\n";
      }
      out += "A paragraph of ordinary prose that runs long enough to wrap over a couple of lines in the "
             "transcript, as replies usually do, with a little more text to make it so.\n\n";
    }
    return out;
  }();
  return text;
}

void BM_ReplyFirstFrame(benchmark::State& state) {
  const std::string text = reply();
  drav::test::UiHarness h;
  // The heading and code sizes are baked into the font atlas once per window, the first time
  // any reply draws them; one untimed reply does that here, so each timed frame is a reply's
  // first frame (BM_FontsBakedForFirstReply times the one-time baking).
  {
    drav::agent::MarkdownViewCache warm = drav::agent::load_syntax_assets();
    h.run(2, [&] { drav::agent::draw_assistant_markdown(text + "warm", 1, 0, warm); });
  }
  for (auto _ : state) {
    state.PauseTiming();
    drav::agent::MarkdownViewCache cache = drav::agent::load_syntax_assets();
    std::string fresh = text + std::to_string(state.iterations());  // no cache holds it yet
    state.ResumeTiming();
    h.run(1, [&] { drav::agent::draw_assistant_markdown(fresh, 1, 0, cache); });
  }
  state.SetLabel("goal <= 6 ms");
}
BENCHMARK(BM_ReplyFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

// The first reply a window ever draws: its frame and the atlas rebuild the next frame makes.
void BM_FontsBakedForFirstReply(benchmark::State& state) {
  const std::string text = reply();
  for (auto _ : state) {
    state.PauseTiming();
    auto h = std::make_unique<drav::test::UiHarness>();
    drav::agent::MarkdownViewCache cache = drav::agent::load_syntax_assets();
    state.ResumeTiming();
    h->run(2, [&] { drav::agent::draw_assistant_markdown(text, 1, 0, cache); });
    state.PauseTiming();
    h.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FontsBakedForFirstReply)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReplyCachedFrame(benchmark::State& state) {
  const std::string text = reply();
  drav::test::UiHarness h;
  drav::agent::MarkdownViewCache cache = drav::agent::load_syntax_assets();
  h.run(3, [&] { drav::agent::draw_assistant_markdown(text, 1, 0, cache); });
  for (auto _ : state) h.run(1, [&] { drav::agent::draw_assistant_markdown(text, 1, 0, cache); });
  state.SetLabel("goal <= 0.5 ms");
}
BENCHMARK(BM_ReplyCachedFrame)->Unit(benchmark::kMicrosecond);

void BM_CmarkParseAndHtmlComparator(benchmark::State& state) {
  const std::string text = reply();
  cmark_gfm_core_extensions_ensure_registered();
  for (auto _ : state) {
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    for (const char* ext : {"table", "strikethrough", "tasklist"})
      cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(ext));
    cmark_parser_feed(parser, text.data(), text.size());
    cmark_node* doc = cmark_parser_finish(parser);
    char* html = cmark_render_html(doc, CMARK_OPT_DEFAULT, cmark_parser_get_syntax_extensions(parser));
    benchmark::DoNotOptimize(html);
    free(html);
    cmark_node_free(doc);
    cmark_parser_free(parser);
  }
}
BENCHMARK(BM_CmarkParseAndHtmlComparator)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
