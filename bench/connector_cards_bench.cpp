// One headless frame of 20 visible connector cards whose results are about 100 KB each (a
// 16 KB diff, 1,000 pull requests, 500 charges, a 5,000-point series …), with the parse cache
// on and off (off parses every text in every frame), beside nlohmann's parse of the same
// texts. Also a 2,000-charge card alone.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "agent/ui/connector_cards/connector_card.h"
#include "support/ui_harness.h"

namespace {

using nlohmann::json;

// Every third pull request, starting with number 0, is closed: 334 of 1,000. The numbered titles,
// links and branches keep the rows distinct.
std::string pulls(int n) {
  json j = {{"kind", "gh.pulls"}, {"state", "open"}, {"pulls", json::array()}};
  for (int i = 0; i < n; ++i)
    j["pulls"].push_back({{"state", i % 3 ? "open" : "closed"}, {"number", i}, {"title", "Make the parser faster " + std::to_string(i)},
                          {"html_url", "https://github.com/acme/web/pull/" + std::to_string(i)}, {"head", "feature-" + std::to_string(i)},
                          {"base", "main"}, {"author", "octo"}, {"updated_at", "2024-05-01T09:00:00Z"}});
  return j.dump();
}

// The count is twice the number of rows and has_more is set, so 500 rows come as part of 1,000.
// The amount is a nested object with its currency, and each fourth charge, starting with the
// first, has failed.
std::string charges(int n) {
  json j = {{"kind", "st.charges"}, {"count", n * 2}, {"has_more", true}, {"charges", json::array()}};
  for (int i = 0; i < n; ++i)
    j["charges"].push_back({{"amount", {{"amount", 1000 + i}, {"currency", "usd"}}}, {"status", i % 4 ? "succeeded" : "failed"},
                            {"description", "Order " + std::to_string(i) + " for the spring collection"}, {"brand", "visa"},
                            {"last4", "4242"}, {"id", "ch_3Nq" + std::to_string(i)}, {"created", 1714500000 + i}});
  return j.dump();
}

// All points carry the same t. The values o and h climb by 0.01 a point, while c repeats every 37
// points, running from 100.5 to 104.1.
std::string series(int n) {
  json j = {{"kind", "av.series"}, {"symbol", "IBM"}, {"from", "2004-01-02"}, {"to", "2024-03-28"}, {"interval", "daily"},
            {"count", n}, {"points", json::array()}};
  for (int i = 0; i < n; ++i)
    j["points"].push_back({{"t", "2024-01-02"}, {"o", 100.0 + i * 0.01}, {"h", 101.0 + i * 0.01}, {"c", 100.5 + (i % 37) * 0.1}});
  return j.dump();
}

std::string diff() {
  std::string d = "diff --git a/src/parser.cpp b/src/parser.cpp\nindex 83db48f..bf269f4 100644\n--- a/src/parser.cpp\n+++ b/src/parser.cpp\n";
  // Length decides when to stop, not a line count: added, removed and context lines take turns
  // until the text reaches 16,000 characters, overshooting by less than one line.
  for (int i = 0; d.size() < 16000; ++i) d += (i % 3 == 0 ? "+  added line " : i % 3 == 1 ? "-  removed line " : "   context ") + std::to_string(i) + "\n";
  json j = {{"kind", "gh.diff"}, {"number", 12}, {"files", 3}, {"truncated", true}, {"diff", d}};
  // Padded to the size of the others with members the card does not read.
  j["extra"] = std::string(84000, 'x');
  return j.dump();
}

// Every fiftieth line, starting with the first, is stderr: 30 of 1,500.
std::string logs(int n) {
  json j = {{"kind", "vc.logs"}, {"errors", 2}, {"total_seen", n}, {"lines", json::array()}};
  for (int i = 0; i < n; ++i) j["lines"].push_back({{"type", i % 50 ? "stdout" : "stderr"}, {"text", "Compiling module " + std::to_string(i) + " of the web app"}});
  return j.dump();
}

// The total is three times the rows listed, 1,800 for 600. The inner braces of labels hold two
// plain strings, which nlohmann turns into an array and not an object.
std::string issues(int n) {
  json j = {{"kind", "gh.issues"}, {"state", "open"}, {"total_seen", n * 3}, {"issues", json::array()}};
  for (int i = 0; i < n; ++i)
    j["issues"].push_back({{"state", "open"}, {"number", i}, {"title", "Crash when the window closes " + std::to_string(i)},
                           {"labels", {"bug", "ui"}}, {"repo", "acme/web"}, {"author", "octo"}, {"comments", i % 5}});
  return j.dump();
}

// BM_OneCard picks from this list by index, so its order must match kKindNames and its length the
// range registered for that benchmark.
const std::vector<std::string>& kinds() {
  static const std::vector<std::string> k = {diff(), pulls(1000), charges(500), series(5000), logs(1500), issues(600)};
  return k;
}
const char* const kKindNames[] = {"gh.diff 16 KB", "gh.pulls 1,000 rows", "st.charges 500 rows",
                                  "av.series 5,000 points", "vc.logs 1,500 lines", "gh.issues 600 rows"};

// Twenty cards over six kinds: the diff and the pull requests appear four times, the others three
// times. Each card has its own copy of the text, which gives it an address of its own for frame()
// to use.
const std::vector<std::string>& texts() {
  static const std::vector<std::string> t = [] {
    std::vector<std::string> v;
    for (int i = 0; i < 20; ++i) v.push_back(kinds()[std::size_t(i) % kinds().size()]);
    return v;
  }();
  return t;
}

// 20 cards, each in its own 300 × 150 region as a transcript's tool card would be; `parse`
// empties the parse cache first, so every text is parsed again.
void frame(drav::test::UiHarness& h, const std::vector<std::string>& cards, bool parse = false) {
  // The cache is emptied inside the frame callback, so in the uncached benchmark the clearing is
  // timed along with the parsing.
  h.run(1, [&] {
    if (parse) drav::cards::clear_connector_card_cache();
    for (std::size_t i = 0; i < cards.size(); ++i) {
      // Four cards to a row: indices 0, 4, 8, 12 and 16 start a new one, which makes five rows for
      // twenty cards.
      if (i % 4) ImGui::SameLine();
      // The child's identity comes from the string's address. Callers must therefore keep the same
      // vector alive and unchanged across frames, or ImGui would see new child windows each time.
      ImGui::BeginChild(ImGui::GetID(static_cast<const void*>(&cards[i])), ImVec2(300, 150));
      // Numbers start at 1 and stay with a card from frame to frame. Equal texts still get
      // different ones: the diffs at indices 0 and 6 are drawn as 1 and 7.
      drav::cards::draw_connector_card(i + 1, cards[i]);
      ImGui::EndChild();
    }
  });
}

void BM_CardsFrameCached(benchmark::State& state) {
  drav::test::UiHarness h;
  // The first untimed frame parses the texts into the cache; the second already draws from it, as
  // the timed ones do.
  frame(h, texts());
  frame(h, texts());
  for (auto _ : state) frame(h, texts());
  state.SetLabel("20 cards, parse cache on");
}
BENCHMARK(BM_CardsFrameCached)->Unit(benchmark::kMillisecond);

void BM_CardsFrameUncached(benchmark::State& state) {
  drav::test::UiHarness h;
  frame(h, texts(), true);
  for (auto _ : state) frame(h, texts(), true);
  state.SetLabel("20 cards, every text parsed every frame");
}
BENCHMARK(BM_CardsFrameUncached)->Unit(benchmark::kMillisecond);

// Parsing only, with nothing drawn. Freeing each parsed document is part of the time.
void BM_NlohmannParseOfTheSameTexts(benchmark::State& state) {
  for (auto _ : state)
    for (const std::string& t : texts()) benchmark::DoNotOptimize(json::parse(t));
  state.SetLabel("comparator");
}
BENCHMARK(BM_NlohmannParseOfTheSameTexts)->Unit(benchmark::kMillisecond);

void BM_TwoThousandChargesCard(benchmark::State& state) {
  // Four times the rows of the charges card in the mixed set. The vector is declared ahead of the
  // harness and outlives all the frames that use its address.
  const std::vector<std::string> one = {charges(2000)};
  drav::test::UiHarness h;
  frame(h, one);
  frame(h, one);
  for (auto _ : state) frame(h, one);
}
BENCHMARK(BM_TwoThousandChargesCard)->Unit(benchmark::kMillisecond);

// One card of each kind alone, cache on: where a frame's time goes.
void BM_OneCard(benchmark::State& state) {
  const std::vector<std::string> one = {kinds()[std::size_t(state.range(0))]};
  drav::test::UiHarness h;
  frame(h, one);
  frame(h, one);
  for (auto _ : state) frame(h, one);
  // The size is divided as an integer and so rounded down: 102,000 bytes would read as 99 KB.
  state.SetLabel(std::string(kKindNames[state.range(0)]) + ", " + std::to_string(one[0].size() / 1024) + " KB");
}
// DenseRange includes both ends, giving six runs for indices 0 to 5. Another kind needs a longer
// range and another name.
BENCHMARK(BM_OneCard)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

// The baseline contained in the other frame timings; subtract it to see what the cards themselves
// cost.
void BM_EmptyHarnessFrame(benchmark::State& state) {
  drav::test::UiHarness h;
  for (auto _ : state) h.run(1, [] {});
  state.SetLabel("the harness's own frame");
}
BENCHMARK(BM_EmptyHarnessFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
