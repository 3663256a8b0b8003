/*
 * Checks how a command block stores output up to a cap of 1,000,000 bytes, records how the command
 * ended and turns the output into lines. A block starts in block_new, grows through
 * block_append_output and gets its lines in block_finish; text appended later drops those lines
 * until the next finish. The last test feeds one output in pieces and compares the lines kept
 * during the run with ansi_to_lines over the same bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drav/shell/block.h"

using namespace drav::shell;
using namespace std::chrono_literals;

namespace {

// The cap counts bytes, but a character that starts below it is kept whole: after 999,999 bytes
// the four-byte emoji still goes in, giving 1,000,003. Nothing was cut, so truncated stays false
// until the next append is refused.
TEST(CommandBlocks, CapKeepsWholeCharacters) {
  CommandBlock b = block_new(1, "cmd", "~");
  EXPECT_TRUE(block_append_output(b, std::string(999'999, 'a')));
  EXPECT_TRUE(block_append_output(b, "\xf0\x9f\x98\x80"));
  EXPECT_EQ(b.output.size(), 1'000'003u);
  EXPECT_FALSE(b.truncated);
  EXPECT_FALSE(block_append_output(b, "more"));
  EXPECT_TRUE(b.truncated);
  EXPECT_EQ(b.output.size(), 1'000'003u);
}

TEST(CommandBlocks, AppendAtExactlyTheCap) {
  CommandBlock b = block_new(1, "cmd", "~");
  EXPECT_TRUE(block_append_output(b, std::string(1'000'000, 'a')));
  EXPECT_FALSE(b.truncated);
  EXPECT_FALSE(block_append_output(b, "x"));
  EXPECT_TRUE(b.truncated);
  EXPECT_EQ(b.output.size(), 1'000'000u);
}

TEST(CommandBlocks, AppendCutsInsideTheText) {
  struct {
    const char* name;
    std::size_t before;
    std::string text;
    std::size_t after;
    bool truncated;
  } cases[] = {
      {"ascii cut at the cap", 999'990, std::string(20, 'b'), 1'000'000, true},
      {"two-byte character straddling the cap", 999'999, "\xc3\xa9\xc3\xa9", 1'000'001, true},
      {"three-byte character just before", 999'998, "\xe2\x82\xac" "x", 1'000'001, true},
      {"fits", 10, "abc", 13, false},
  };
  for (auto& c : cases) {
    CommandBlock b = block_new(1, "c", "/");
    // Filling output directly leaves truncated unset, so only the append below can set it. In the
    // two-byte case the first character ends at 1,000,001 and the second is dropped, yet the
    // append returns true because part of the text was stored.
    b.output.assign(c.before, 'a');
    EXPECT_TRUE(block_append_output(b, c.text)) << c.name;
    EXPECT_EQ(b.output.size(), c.after) << c.name;
    EXPECT_EQ(b.truncated, c.truncated) << c.name;
  }
}

TEST(CommandBlocks, EmptyAppendChangesNothing) {
  CommandBlock b = block_new(1, "c", "/");
  block_finish(b, 0);
  ASSERT_TRUE(b.lines);
  EXPECT_FALSE(block_append_output(b, ""));
  EXPECT_TRUE(b.lines);
  EXPECT_TRUE(block_append_output(b, "late"));
  EXPECT_FALSE(b.lines);
}

TEST(CommandBlocks, FinishSetsStateDurationAndLines) {
  const auto t0 = std::chrono::steady_clock::time_point{} + 100s;
  CommandBlock b = block_new(7, "ls", "~/src", t0);
  EXPECT_EQ(b.state, BlockState::Running);
  block_append_output(b, "\x1b[31mred\x1b[0m\r\nplain\n");
  // The 999 microseconds are dropped, not rounded up, so the duration is 1234 ms.
  block_finish(b, -1, t0 + 1234ms + 999us);
  EXPECT_EQ(b.state, BlockState::Failed);
  EXPECT_EQ(b.exit_code, -1);
  EXPECT_EQ(b.duration_ms, 1234u);
  EXPECT_FALSE(b.started);
  ASSERT_TRUE(b.lines);
  ASSERT_EQ(b.lines->size(), 2u);
  EXPECT_EQ((*b.lines)[0].text, "red");
  // A second finish overwrites the outcome but keeps the first duration.
  block_append_output(b, "more\n");
  block_finish(b, 0, t0 + 99s);
  EXPECT_EQ(b.state, BlockState::Succeeded);
  EXPECT_EQ(b.duration_ms, 1234u);
  EXPECT_EQ(b.lines->size(), 3u);
}

// Below 10,000 ms three decimals are shown, below 60,000 one rounded decimal, so 59999 reads
// 60.0s. From there on minutes and whole seconds are cut down, not rounded, and there is no hour
// unit: 3600000 is 60m0s.
TEST(CommandBlocks, FormatDuration) {
  struct {
    std::uint64_t ms;
    const char* text;
  } cases[] = {
      {0, "0.000s"},      {152, "0.152s"},    {2500, "2.500s"},  {9999, "9.999s"},
      {10000, "10.0s"},   {42000, "42.0s"},   {10049, "10.0s"},  {59999, "60.0s"},
      {60000, "1m0s"},    {125000, "2m5s"},   {3599999, "59m59s"}, {3600000, "60m0s"},
  };
  for (auto c : cases) EXPECT_EQ(format_duration_ms(c.ms), c.text) << c.ms;
}

}  // namespace

namespace {

// Lines kept up to date while output arrives are what a conversion of the whole output gives,
// at the finish and at every step before it, whatever the chunks and whether or not each
// step was brought up to date.
TEST(CommandBlocksRunningLines, FinishedLinesEqualAWholeConversion) {
  using namespace drav::shell;
  const std::string output =
      "\x1b[1;34mdir\x1b[0m  file\r\n\x1b[32m 10%\x1b[0m\r\x1b[32m 90%\x1b[0m\r\ndone\x1b(B\x1b[m\n"
      "\x1b[7mhit\x1b[27m and a long tail \xe6\x97\xa5\xe6\x9c\xac\rX\n\x1b[5Bend";
  for (std::size_t chunk : {1u, 3u, 7u, 64u}) {
    CommandBlock b = block_new(1, "ls", "/");
    int step = 0;
    for (std::size_t i = 0; i < output.size(); i += chunk) {
      block_append_output(b, std::string_view(output).substr(i, chunk));
      // Updating on even steps only makes each update take in two chunks. One-byte chunks give 107
      // steps, so the last byte is left for block_finish to convert.
      if (++step % 2 == 0) {
        block_update_lines(b);
        EXPECT_TRUE(b.running_lines.covers(b.output)) << chunk;
        EXPECT_EQ(b.running_lines.lines(), ansi_to_lines(b.output)) << "chunk " << chunk << " at " << i;
      }
    }
    block_finish(b, 0);
    ASSERT_TRUE(b.lines);
    EXPECT_EQ(*b.lines, ansi_to_lines(output)) << "chunk " << chunk;
    std::vector<std::string> texts;
    for (const auto& l : *b.lines) texts.emplace_back(l.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"dir  file", " 90%", "done",
                                               "Xit and a long tail \xe6\x97\xa5\xe6\x9c\xac", "", "", "end"}))
        << "chunk " << chunk;
    EXPECT_FALSE(b.running_lines.covers(b.output)) << "handed over at the finish";
  }
}

}  // namespace
