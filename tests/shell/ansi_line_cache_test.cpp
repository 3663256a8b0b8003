#include "drav/shell/ansi.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using drav::shell::AnsiLineCache;
using drav::shell::ansi_to_lines;

namespace {

// Feeds `text` in chunks of the given sizes and checks every step against a full rebuild.
void expect_matches_rebuild(const std::string& text, const std::vector<std::size_t>& cuts) {
  AnsiLineCache cache;
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    at = std::min(text.size(), at + cut);
    const std::string_view prefix(text.data(), at);
    ASSERT_EQ(cache.update(prefix), ansi_to_lines(prefix)) << "after " << at << " bytes";
  }
}

}  // namespace

TEST(BlockLinesIncremental, EveryPrefixOfTrickyOutputMatchesRebuild) {
  // Colour carried across line feeds, sequences that make line breaks, a title string holding
  // a line feed, carriage returns and a lone trailing escape.
  const std::vector<std::string> cases = {
      "\x1b[31mred\nstill red\x1b[0m\nplain\n",
      "a\x1b[1;32mb\nc\x1b[39md\ne",
      "top\x1b[2Bdown\x1b[5;1Hmoved\nnext\x1b[E\n",
      "\x1b]0;title\nwith feed\x07" "after\nline\n",
      "progress 10%\rprogress 90%\rdone\n\n\nend",
      "x\x1b[38;5;196my\nz\x1b[38;2;1;2;3mw\n\x1b",
      "\n\n\x1b[31m\n\x1b[0m\n",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    std::vector<std::size_t> ones(text.size() + 1, 1);
    expect_matches_rebuild(text, ones);
  }
}

TEST(BlockLinesIncremental, RandomChunksOfColouredOutput) {
  std::mt19937 rng(7);
  std::string text;
  const char* pieces[] = {"word ", "\x1b[3", "1m", "\x1b[0m", "\n", "\r", "\x1b[1m", "é", "\x1b]2;t\x07",
                          "\x1b[2B", "\x1b[H", "tab\t"};
  for (int i = 0; i < 4000; ++i) text += pieces[rng() % std::size(pieces)];
  std::vector<std::size_t> cuts;
  for (std::size_t n = 0; n < text.size(); n += cuts.emplace_back(1 + rng() % 97)) {
  }
  expect_matches_rebuild(text, cuts);
}

TEST(BlockLinesIncremental, ReplacedOrShorterOutputRebuilds) {
  AnsiLineCache cache;
  cache.update("one\ntwo\nthree");
  EXPECT_EQ(cache.update("one\n"), ansi_to_lines("one\n"));
  EXPECT_EQ(cache.update("uno\ndos\n"), ansi_to_lines("uno\ndos\n"));
  EXPECT_EQ(cache.update(""), ansi_to_lines(""));
  EXPECT_EQ(cache.update("\x1b[31mx\ny"), ansi_to_lines("\x1b[31mx\ny"));
}

// A budget makes a burst of output styled over several calls: each call stops at the first
// line end past the budget, the lines so far are those of the text up to there, and the
// calls end where a whole conversion does.
TEST(BlockLinesIncremental, BudgetSpreadsABurstOverCalls) {
  std::string text;
  for (int i = 0; i < 50; ++i) text += "\x1b[3" + std::to_string(i % 8) + "mline " + std::to_string(i) + "\r\n";
  text += "tail without end";
  AnsiLineCache cache;
  std::size_t calls = 0, last_seen = 0;
  while (cache.seen() < text.size() && calls < 1000) {
    cache.update(text, 40);
    ++calls;
    EXPECT_GT(cache.seen(), last_seen);
    const std::string_view done(text.data(), cache.seen());
    if (cache.seen() < text.size()) {
      EXPECT_EQ(done.back(), '\n') << "stops at a line end";
      EXPECT_LE(cache.seen() - last_seen, 40u + 20u) << "a budget and at most one line more";
    }
    EXPECT_EQ(cache.lines(), ansi_to_lines(done));
    last_seen = cache.seen();
  }
  EXPECT_GT(calls, 10u);
  EXPECT_EQ(cache.lines().size(), 51u);
  EXPECT_EQ(cache.lines().back().text, "tail without end");
  EXPECT_EQ(cache.lines()[7].text, "line 7");
  EXPECT_TRUE(cache.covers(text));
  // A single long line is scanned whole whatever the budget.
  AnsiLineCache one;
  const std::string line(5000, 'x');
  one.update(line, 10);
  EXPECT_EQ(one.seen(), line.size());
}
