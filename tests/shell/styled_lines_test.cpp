// The one-buffer form of a block's lines reads back exactly what the per-line form holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drav/shell/ansi.h"

using drav::shell::ansi_to_lines;
using drav::shell::ansi_to_styled_lines;
using drav::shell::Rgb;
using drav::shell::StyledLine;
using drav::shell::StyledLines;
using drav::shell::StyledSpan;

namespace {

// Rebuilds each line through line(i), so the tests exercise that way of reading apart from the
// comparison operator of StyledLines.
std::vector<StyledLine> copied_out(const StyledLines& lines) {
  std::vector<StyledLine> out;
  for (std::size_t i = 0; i < lines.size(); ++i) out.push_back(lines.line(i));
  return out;
}

// 300 lines, each in its own direct colour: more styles than the compact table holds.
std::string rainbow() {
  std::string s;
  for (int i = 0; i < 300; ++i)
    s += "\x1b[38;2;" + std::to_string(i % 256) + ";" + std::to_string(i / 256) + ";7mline " + std::to_string(i) +
         "\x1b[0m tail\n";
  return s;
}

}  // namespace

TEST(StyledLines, SameAsPerLineForm) {
  // The cases cover empty input, a blank line, text with no final newline, carriage returns that
  // overwrite, erase sequences, multi-byte characters and a large style count.
  const std::vector<std::string> cases = {
      "",
      "plain\n\nafter an empty line",
      "\x1b[31mred\x1b[0m and \x1b[1;7mbold inverse\x1b[0m\n",
      "\x1b[31ma\x1b[32m\x1b[33mb\n",  // a stretch with no text between two others
      "progress 10%\rprogress 99%\r\x1b[32mdone\x1b[0m\n",
      "abcdef\r\x1b[2Kx\n\x1b[34mkeep\x1b[1K\n",
      "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac\n\x1b[35m\xf0\x9f\x98\x80\n",
      rainbow(),
  };
  for (const auto& text : cases) {
    const auto expected = ansi_to_lines(text);
    const StyledLines got = ansi_to_styled_lines(text);
    // Compares the two forms directly, while the next check goes through line(), so a fault in one
    // way of reading shows up on its own.
    EXPECT_EQ(got, expected) << text;
    EXPECT_EQ(copied_out(got), expected) << text;
  }
}

TEST(StyledLines, ViewsGiveTextsSpansAndStyles) {
  // Two newlines give three lines here, because the unterminated "z" counts as one.
  const StyledLines lines = ansi_to_styled_lines("ab\x1b[1;31mcd\x1b[0m\n\n\x1b[7mz");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines.text(0), "abcd");
  EXPECT_EQ(lines.text(1), "");
  EXPECT_EQ(lines.text(2), "z");
  const auto first = lines[0];
  ASSERT_EQ(first.spans.size(), 2u);
  EXPECT_EQ(first.spans[0].text, "ab");
  EXPECT_FALSE(first.spans[0].fg);
  EXPECT_EQ(first.spans[1].text, "cd");
  // Bold leaves colour 31 at its normal value and is reported only by the bold flag.
  EXPECT_EQ(first.spans[1].fg, (Rgb{205, 49, 49}));
  EXPECT_TRUE(first.spans[1].bold);
  EXPECT_TRUE(lines[1].spans.empty());
  ASSERT_EQ(lines[2].spans.size(), 1u);
  EXPECT_TRUE(lines[2].spans[0].inverse);
  // Valid indexes are 0 and 1, so at(2) is the first one out of range.
  EXPECT_THROW((void)first.spans.at(2), std::out_of_range);
}

TEST(StyledLines, SliceCutsSpansToTheRange) {
  const StyledLines lines = ansi_to_styled_lines("red \x1b[1mand plain\n");
  // The range is half open and counts positions in the text without its escapes. In "red and
  // plain" position 2 is the "d" and 7 is the space after "and". Bold starts at 4, so the cut
  // yields two spans.
  const StyledLine mid = lines.slice(0, 2, 7);
  EXPECT_EQ(mid.text, "d and");
  EXPECT_EQ(mid.spans, (std::vector<StyledSpan>{{"d ", std::nullopt, false, false}, {"and", std::nullopt, true, false}}));
  // An empty range gives a line with neither text nor spans, and an end beyond the text is cut
  // back to its length.
  EXPECT_EQ(lines.slice(0, 5, 5), StyledLine{});
  EXPECT_EQ(lines.slice(0, 0, 1000), lines.line(0));
}

TEST(StyledLines, TruncateKeepsTheFirstLinesAndAppendsAfterThem) {
  for (const std::string& text : {std::string("\x1b[31mone\n\x1b[32mtwo\nthree\x1b[0m x\n"), rainbow()}) {
    const auto all = ansi_to_lines(text);
    StyledLines lines = ansi_to_styled_lines(text);
    lines.truncate(1);
    EXPECT_EQ(lines, std::vector<StyledLine>(all.begin(), all.begin() + 1));
    // The green of "three" was set on the second line, which truncate has just dropped. Appending
    // the third line must therefore bring its style along and not rely on what was stored before.
    lines.push_back(all[2]);
    EXPECT_EQ(lines, (std::vector<StyledLine>{all[0], all[2]}));
    lines.truncate(0);
    EXPECT_TRUE(lines.empty());
  }
}

TEST(StyledLines, HandMadeLines) {
  // Text without spans stays without spans; empty spans are not kept.
  StyledLines lines;
  lines.push_back(StyledLine{"no spans", {}});
  // The zero-length coloured span disappears, so reading the line back gives one bold span.
  lines.push_back(StyledLine{"ab", {{"", Rgb{1, 2, 3}, false, false}, {"ab", std::nullopt, true, false}}});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines.text(0), "no spans");
  EXPECT_TRUE(lines[0].spans.empty());
  EXPECT_EQ(lines.line(1), (StyledLine{"ab", {{"ab", std::nullopt, true, false}}}));
}
