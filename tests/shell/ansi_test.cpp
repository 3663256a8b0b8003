#include <gtest/gtest.h>

#include "drav/shell/ansi.h"

using namespace drav::shell;

namespace {

constexpr Rgb kRed{205, 49, 49};

StyledSpan span(std::string text, std::optional<Rgb> fg = std::nullopt, bool bold = false) {
  return StyledSpan{std::move(text), fg, bold};
}

TEST(StyledLinesAnsiLines, SpansFromSgr) {
  struct {
    const char* name;
    std::string text;
    std::vector<StyledSpan> spans;
  } cases[] = {
      {"red then plain", "\x1b[31mred\x1b[0mplain", {span("red", kRed), span("plain")}},
      {"bold and bright", "\x1b[1;92mok\x1b[22mnb", {span("ok", Rgb{35, 209, 139}, true), span("nb", Rgb{35, 209, 139})}},
      {"default colour", "\x1b[34ma\x1b[39mb", {span("a", Rgb{36, 114, 200}), span("b")}},
      {"256 colour", "\x1b[38;5;196mx", {span("x", Rgb{255, 0, 0})}},
      {"256 index taken modulo 256", "\x1b[38;5;257mx", {span("x", Rgb{205, 49, 49})}},
      {"truecolor modulo 256", "\x1b[38;2;300;2;3mx", {span("x", Rgb{44, 2, 3})}},
      {"truecolor missing blue changes no colour", "\x1b[38;2;1;2mx", {span("x", std::nullopt, true)}},
      {"38;5 without index", "\x1b[31m\x1b[38;5mx", {span("x", kRed)}},
      {"backgrounds ignored", "\x1b[41;48;5;3;100mx", {span("x")}},
      {"empty sgr resets", "\x1b[1;31ma\x1b[mb", {span("a", kRed, true), span("b")}},
      {"a number too large to read is 0", "\x1b[1;31;99999999999999999999m" "x", {span("x")}},
      {"long digit runs are read whole", "\x1b[31;0000000001mx", {span("x", kRed, true)}},
      {"unreadable pieces are 0", "\x1b[1;31ma\x1b[-;!mb", {span("a", kRed, true), span("b")}},
      {"same style still splits at an sgr", "a\x1b[0mb", {span("a"), span("b")}},
      {"nothing between sgrs gives no span", "\x1b[31m\x1b[32m", {}},
  };
  for (auto& c : cases) EXPECT_EQ(parse_ansi_spans(c.text), c.spans) << c.name;
}

TEST(StyledLinesAnsiLines, StripAnsi) {
  struct {
    const char* name;
    std::string text, plain;
  } cases[] = {
      {"progress redrawn with cr", "10%\r20%\r30%\n", "10%20%30%\n"},
      {"cursor down after text adds at most two newlines", "a\x1b[5Bb", "a\n\nb"},
      {"cursor down before text adds none", "\x1b[5Bb", "b"},
      {"next line", "a\x1b[E" "b", "a\nb"},
      {"clear and home at the start adds nothing", "\x1b[2J\x1b[Hhello", "hello"},
      {"cup below the line counter", "a\x1b[3;1Hb", "a\n\nb"},
      {"cup far below is capped at two", "a\x1b[20;1Hb", "a\n\nb"},
      {"cup above the line counter", "a\n\nb\x1b[1;1Hc", "a\n\nbc"},
      {"cup after newlines counts them", "a\n\x1b[3Hb", "a\n\nb"},
      {"private cursor sequence counts 1", "a\x1b[?5Bb", "a\nb"},
      {"other sequences vanish", "a\x1b[2Kb\x1b[?25lc\x1b[1Ad", "abcd"},
      {"osc title ended by bel", "\x1b]0;title\x07" "after", "after"},
      {"osc ended by st", "\x1b]8;;http://x\x1b\\link", "link"},
      {"osc ended by another esc", "\x1b]0;t\x1bxy", "xy"},
      {"unterminated osc", "a\x1b]0;never", "a"},
      {"esc ( b leaves the characters", "\x1b(B", "(B"},
      {"lone esc at the end", "a\x1b", "a"},
      {"unterminated csi", "a\x1b[31", "a"},
      {"tabs and utf-8 kept", "\tcaf\xc3\xa9", "\tcaf\xc3\xa9"},
  };
  for (auto& c : cases) EXPECT_EQ(strip_ansi(c.text), c.plain) << c.name;
}

TEST(StyledLinesAnsiLines, LinesFromSpans) {
  EXPECT_TRUE(ansi_to_lines("").empty());
  auto one_empty = ansi_to_lines("\n");
  ASSERT_EQ(one_empty.size(), 1u);
  EXPECT_EQ(one_empty[0], StyledLine{});
  auto a = ansi_to_lines("a\n");
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].text, "a");
  auto three = ansi_to_lines("a\n\nb");
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[1], StyledLine{});
  EXPECT_EQ(three[2].text, "b");

  auto coloured = ansi_to_lines("plain \x1b[31mred\nstill red\x1b[0m done\n\x1b[1mbold");
  ASSERT_EQ(coloured.size(), 3u);
  EXPECT_EQ(coloured[0], (StyledLine{"plain red", {span("plain "), span("red", kRed)}}));
  EXPECT_EQ(coloured[1], (StyledLine{"still red done", {span("still red", kRed), span(" done")}}));
  EXPECT_EQ(coloured[2], (StyledLine{"bold", {span("bold", std::nullopt, true)}}));
}

// Joined line texts equal the plain text; no span is empty.
TEST(StyledLinesAnsiLines, LinesAgreeWithStripAnsi) {
  const std::string text =
      "\x1b[1;34mdir\x1b[0m  file\r\n\x1b[32m+added\x1b[m\n\n\x1b]0;t\x07\x1b[5Bx\x1b[31m\n\x1b[0m";
  auto lines = ansi_to_lines(text);
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string cat;
    for (auto& s : lines[i].spans) {
      EXPECT_FALSE(s.text.empty());
      cat += s.text;
    }
    EXPECT_EQ(cat, lines[i].text);
    joined += lines[i].text + "\n";
  }
  EXPECT_EQ(joined, strip_ansi(text));
}

TEST(StyledLinesAnsiLines, Palette) {
  struct {
    std::uint8_t index;
    Rgb rgb;
  } cases[] = {{0, {0, 0, 0}},       {1, {205, 49, 49}},   {8, {102, 102, 102}}, {15, {255, 255, 255}},
               {16, {0, 0, 0}},      {17, {0, 0, 95}},     {21, {0, 0, 255}},    {196, {255, 0, 0}},
               {231, {255, 255, 255}}, {232, {8, 8, 8}},   {255, {238, 238, 238}}};
  for (auto c : cases) EXPECT_EQ(ansi_palette_rgb(c.index), c.rgb) << int(c.index);
}

}  // namespace
