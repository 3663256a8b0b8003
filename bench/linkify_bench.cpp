// Link rewriting of 100 KB of prose with 200 addresses and 40 paths (file cache warm), beside
// cmark-gfm's autolink extension parsing the same text.
#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <random>
#include <string>

#include "agent/ui/helpers/links.h"

namespace {

// Builds one text from a fixed seed, so the link rewriter and the cmark-gfm parser work on the
// same bytes in each run. Both benchmarks take a copy before their timed loop and report its size
// as bytes processed.
std::string prose() {
  static const std::string text = [] {
    std::mt19937 rng(7);
    const char* words[] = {"the", "build", "passes", "when", "tests", "run", "against", "real", "peers", "and"};
    std::string out;
    int urls = 0, paths = 0;
    while (out.size() < 100 * 1024) {
      for (int i = 0; i < 40; ++i) {
        out += words[rng() % 10];
        out += ' ';
      }
      if (urls < 200) out += "see https://example.com/docs/page" + std::to_string(urls++) + ". ";
      // The count has already gone up, so a path follows addresses 5, 10 and so on up to 200,
      // which makes 40. Paragraphs after the 200th hold words alone.
      if (paths < 40 && urls % 5 == 0) out += "in /nowhere/src/file" + std::to_string(paths++) + ".rs ";
      out += "\n\n";
    }
    return out;
  }();
  return text;
}

void BM_LinkifyProse(benchmark::State& state) {
  const std::string text = prose();
  (void)drav::agent::linkify_text(text);  // warms the file cache
  for (auto _ : state) benchmark::DoNotOptimize(drav::agent::linkify_text(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetLabel("goal <= 0.3 ms");
}
BENCHMARK(BM_LinkifyProse)->Unit(benchmark::kMicrosecond);

void BM_CmarkAutolinkComparator(benchmark::State& state) {
  const std::string text = prose();
  // Has to come before the lookup by name below, which finds registered extensions.
  cmark_gfm_core_extensions_ensure_registered();
  for (auto _ : state) {
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension("autolink"));
    cmark_parser_feed(parser, text.data(), text.size());
    cmark_node* doc = cmark_parser_finish(parser);
    benchmark::DoNotOptimize(doc);
    // The finished tree belongs to the caller and is not freed with the parser, so each pass frees
    // both.
    cmark_node_free(doc);
    cmark_parser_free(parser);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CmarkAutolinkComparator)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
