// Agent replies drawn in the headless harness, beside cmark-gfm parsing and rendering the same
// text to HTML: a 50 KB reply (headings, lists, a table, 10 code blocks, 100 links) and a 1 MB
// one of the same mix (200 code blocks, 2,000 links), each as a first frame and a cached frame.
// Goals: the 50 KB first frame <= 6 ms and cached <= 0.5 ms; the 1 MB first frame no slower
// than cmark-gfm's parse and HTML, and its cached frame <= 4 ms.
#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <memory>
#include <string>

#include "agent/ui/markdown_view/markdown.h"
#include "agent/ui/markdown_view/markdown_view.h"
#include "recording_reporter.h"
#include "support/ui_harness.h"
#include "target_line.h"

namespace {

constexpr std::size_t kSmall = 50 * 1024, kLarge = 1024 * 1024;

std::string make_reply(std::size_t size) {
  std::string out;
  const int max_links = int(100 * size / kSmall), max_code = int(10 * size / kSmall);
  int links = 0, code = 0;
  for (int section = 0; out.size() < size; ++section) {
      out += "## Section " + std::to_string(section) + "\n\nThis part explains **what changed** and *why*, with `inline code`.\n";
      for (int i = 0; i < 4 && links < max_links; ++i, ++links)
        out += "See [the page " + std::to_string(links) + "](https://example.com/p/" + std::to_string(links) + ") now.\n";
      out += "\n- first point\n- second point\n  - nested\n1. step one\n2. step two\n\n";
      if (section == 2) out += "| Name | Kind | Size |\n|---|---|---|\n| core | lib | 12 |\n| app | bin | 4 |\n\n";
      if (code < max_code) {
        ++code;
        out += "```rust\nfn main() {\n    let x = 42; // answer\n    println!(\"{x}\");\n}\n```\n\n";
      }
      out += "A paragraph of ordinary prose that runs long enough to wrap over a couple of lines in the "
             "transcript, as replies usually do, with a little more text to make it so.\n\n";
  }
  return out;
}

const std::string& reply(std::size_t size = kSmall) {
  static const std::string small = make_reply(kSmall), large = make_reply(kLarge);
  return size == kSmall ? small : large;
}

void BM_ReplyFirstFrame(benchmark::State& state) {
  const std::string text = reply(std::size_t(state.range(0)));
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
}
BENCHMARK(BM_ReplyFirstFrame)->Arg(kSmall)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ReplyFirstFrame)->Arg(kLarge)->Unit(benchmark::kMillisecond)->Iterations(5);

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
  const std::string text = reply(std::size_t(state.range(0)));
  drav::test::UiHarness h;
  drav::agent::MarkdownViewCache cache = drav::agent::load_syntax_assets();
  h.run(3, [&] { drav::agent::draw_assistant_markdown(text, 1, 0, cache); });
  for (auto _ : state) h.run(1, [&] { drav::agent::draw_assistant_markdown(text, 1, 0, cache); });
}
BENCHMARK(BM_ReplyCachedFrame)->Arg(kSmall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReplyCachedFrame)->Arg(kLarge)->Unit(benchmark::kMicrosecond);

void BM_CmarkParseAndHtmlComparator(benchmark::State& state) {
  const std::string text = reply(std::size_t(state.range(0)));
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
BENCHMARK(BM_CmarkParseAndHtmlComparator)->Arg(kSmall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CmarkParseAndHtmlComparator)->Arg(kLarge)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  using drav::bench::report_target;
  benchmark::Initialize(&argc, argv);
  drav::bench::RecordingReporter runs;
  benchmark::RunSpecifiedBenchmarks(&runs);
  benchmark::Shutdown();
  const auto ms = [&](const char* name, std::size_t size) {
    return runs.ms(std::string(name) + "/" + std::to_string(size)).value_or(1e9);
  };
  char f[128];
  bool met = true;
  std::snprintf(f, sizeof f, "%.2f ms", ms("BM_ReplyFirstFrame", kSmall));
  met &= report_target("50 KB reply first frame <= 6 ms", ms("BM_ReplyFirstFrame", kSmall) <= 6, f);
  std::snprintf(f, sizeof f, "%.3f ms", ms("BM_ReplyCachedFrame", kSmall));
  met &= report_target("50 KB reply cached frame <= 0.5 ms", ms("BM_ReplyCachedFrame", kSmall) <= 0.5, f);
  std::snprintf(f, sizeof f, "%.1f ms beside cmark-gfm %.1f ms", ms("BM_ReplyFirstFrame", kLarge),
                ms("BM_CmarkParseAndHtmlComparator", kLarge));
  met &= report_target("1 MB reply parse and layout <= cmark-gfm parse and HTML",
                       ms("BM_ReplyFirstFrame", kLarge) <= ms("BM_CmarkParseAndHtmlComparator", kLarge), f);
  std::snprintf(f, sizeof f, "%.2f ms", ms("BM_ReplyCachedFrame", kLarge));
  met &= report_target("1 MB reply cached frame <= 4 ms", ms("BM_ReplyCachedFrame", kLarge) <= 4, f);
  return met ? 0 : 1;
}
