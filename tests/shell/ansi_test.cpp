/*
 * Checks how terminal output with escape sequences is turned into styled spans, plain text and
 * styled lines. parse_ansi_spans is checked for the style each piece of text gets, strip_ansi for
 * the characters that remain, and ansi_to_lines for both together, cut at line feeds. The last two
 * must agree on the text, including cursor movement, erasing and overwriting after a carriage
 * return. Most checks are tables whose row name is printed on a mismatch, and a failing row does
 * not stop the ones after it.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "drav/shell/ansi.h"

using namespace drav::shell;

namespace {

// The colour of SGR 31, which is also palette index 1.
constexpr Rgb kRed{205, 49, 49};

// The arguments follow the field order of StyledSpan; with the defaults the span is plain text in
// the default colour.
StyledSpan span(std::string text, std::optional<Rgb> fg = std::nullopt, bool bold = false, bool inverse = false) {
  return StyledSpan{std::move(text), fg, bold, inverse};
}

// Numbers above 255 wrap: index 257 becomes 1, which is kRed, and a red part of 300 becomes 44. An
// incomplete 38;2;1;2 sets no colour, but its remaining numbers are read as codes of their own, so
// the 1 turns bold on. A number too large to read counts as 0 and so resets everything before it.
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
    // Some literals are split because a hex escape takes in every hex digit after it: "\x07after"
    // would be read as \x07af followed by "ter".
    std::string text, plain;
  } cases[] = {
      {"progress redrawn with cr shows its last state", "10%\r20%\r30%\n", "30%\n"},
      {"cursor down after text adds at most two newlines", "a\x1b[5Bb", "a\n\nb"},
      {"cursor down before text adds none", "\x1b[5Bb", "b"},
      {"next line", "a\x1b[E" "b", "a\nb"},
      {"clear and home at the start adds nothing", "\x1b[2J\x1b[Hhello", "hello"},
      {"cup below the line counter", "a\x1b[3;1Hb", "a\n\nb"},
      {"cup far below is capped at two", "a\x1b[20;1Hb", "a\n\nb"},
      {"cup above the line counter", "a\n\nb\x1b[1;1Hc", "a\n\nbc"},
      {"cup after newlines counts them", "a\n\x1b[3Hb", "a\n\nb"},
      {"private cursor sequence counts 1", "a\x1b[?5Bb", "a\nb"},
      {"other sequences vanish", "a\x1b[2Jb\x1b[?25lc\x1b[1Ad", "abcd"},
      {"osc title ended by bel", "\x1b]0;title\x07" "after", "after"},
      {"osc ended by st", "\x1b]8;;http://x\x1b\\link", "link"},
      {"osc ended by another esc", "\x1b]0;t\x1bxy", "xy"},
      {"unterminated osc", "a\x1b]0;never", "a"},
      {"esc ( b is consumed", "\x1b(B", ""},
      {"lone esc at the end", "a\x1b", "a"},
      {"unterminated csi", "a\x1b[31", "a"},
      {"tabs and utf-8 kept", "\tcaf\xc3\xa9", "\tcaf\xc3\xa9"},
  };
  for (auto& c : cases) EXPECT_EQ(strip_ansi(c.text), c.plain) << c.name;
}

// A line feed ends a line and does not open a new one, so "\n" and "a\n" give one line each, while
// "a\n\nb" gives three.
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

  // The red style is still on at the line feed, so it closes a span on the first line and opens
  // one on the second.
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
    // Every line gets a line feed back, the last one too. That matches strip_ansi only because the
    // text ends with a line feed before its final reset.
    joined += lines[i].text + "\n";
  }
  EXPECT_EQ(joined, strip_ansi(text));
}

// From 16 to 231 the index is 16 + 36r + 6g + b with steps 0 to 5: 196 - 16 = 180 = 36 * 5, which
// is full red. From 232 on come greys in steps of 10, from 8 up to 8 + 23 * 10 = 238.
TEST(StyledLinesAnsiLines, Palette) {
  struct {
    std::uint8_t index;
    Rgb rgb;
  } cases[] = {{0, {0, 0, 0}},       {1, {205, 49, 49}},   {8, {102, 102, 102}}, {15, {255, 255, 255}},
               {16, {0, 0, 0}},      {17, {0, 0, 95}},     {21, {0, 0, 255}},    {196, {255, 0, 0}},
               {231, {255, 255, 255}}, {232, {8, 8, 8}},   {255, {238, 238, 238}}};
  // Without the cast the 8-bit index would be printed as a character.
  for (auto c : cases) EXPECT_EQ(ansi_palette_rgb(c.index), c.rgb) << int(c.index);
}

// A carriage return goes back to the line's start; what follows overwrites character by
// character, as a terminal shows it. Expected texts are what a terminal leaves on its row.
TEST(StyledLinesAnsiLines, CarriageReturnOverwritesTheLine) {
  // Erasing leaves the cursor where it is. In "abc\rx" followed by an erase to the start, the row
  // is "xbc" with the cursor on column 1; columns 0 and 1 are blanked, giving "  c", and y then
  // lands on column 1: " yc". After a whole-line erase behind "abc" the cursor is still on column
  // 3, so d follows three spaces.
  struct {
    const char* name;
    std::string text, plain;
  } cases[] = {
      {"printf loop of a counter", "\r1%\r2%\r3%\n", "3%\n"},
      {"shorter text keeps the tail", "abcdef\rxy", "xycdef"},
      {"longer text runs past the old end", "ab\rwxyz", "wxyz"},
      {"crlf keeps every line", "one\r\ntwo\r\n", "one\ntwo\n"},
      {"cr only affects its own line", "keep\nab\rX\n", "keep\nXb\n"},
      {"characters, not bytes, are overwritten", "h\xc3\xa9llo\rab", "abllo"},
      {"a wide character replaces one character", "abc\r\xe6\x97\xa5", "\xe6\x97\xa5" "bc"},
      {"overwrite in the middle after a second cr", "abcdef\rxy\rX", "Xycdef"},
      {"erase to the end after cr", "progress 100%\r\x1b[Kdone", "done"},
      {"erase the whole line then cr", "downloading 40%\x1b[2K\rok\n", "ok\n"},
      {"erased line keeps the column", "abc\x1b[2Kd", "   d"},
      {"erase to the start through the cursor", "abc\rx\x1b[1Ky", " yc"},
      {"erase at the end of text changes nothing", "\x1b[01;31m\x1b[Kmatch\x1b[m\x1b[K rest", "match rest"},
      {"private erase is not an erase", "abc\r\x1b[?Kx", "xbc"},
  };
  for (auto& c : cases) EXPECT_EQ(strip_ansi(c.text), c.plain) << c.name;
}

TEST(StyledLinesAnsiLines, OverwrittenTextTakesTheNewStyle) {
  auto lines = ansi_to_lines("\x1b[31mred\x1b[0m\rX");
  ASSERT_EQ(lines.size(), 1u);
  // X takes the style in force when it is written, here none after the reset, while the characters
  // it does not reach keep their red.
  EXPECT_EQ(lines[0], (StyledLine{"Xed", {span("X"), span("ed", kRed)}}));

  // A coloured counter redrawn in place is one line of one span.
  lines = ansi_to_lines("\x1b[32m 50%\x1b[0m\r\x1b[32m 99%\x1b[0m\n");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], (StyledLine{" 99%", {span(" 99%", Rgb{13, 188, 121})}}));

  // An overwrite inside a span splits it around the new text.
  lines = ansi_to_lines("\x1b[1mabcdef\rab\x1b[31mX");
  ASSERT_EQ(lines.size(), 1u);
  // The rewritten "ab" is bold like the old text and forms one span. SGR 31 changes only the
  // colour, so X is red and still bold.
  EXPECT_EQ(lines[0], (StyledLine{"abXdef", {span("ab", std::nullopt, true), span("X", kRed, true),
                                             span("def", std::nullopt, true)}}));
}

// The byte after the introducer belongs to the sequence and must go with it, or ESC ( B would
// leave a stray B in the text. ESC = is not in this group, so its = stays.
TEST(StyledLinesAnsiLines, CharsetDesignationsAreConsumed) {
  struct {
    const char* name;
    std::string text, plain;
  } cases[] = {
      {"g0 ascii", "\x1b(Bx", "x"},
      {"g1 line drawing", "a\x1b)0b", "ab"},
      {"g2 and g3", "\x1b*Ba\x1b+Bb", "ab"},
      {"96-character sets", "\x1b-Aa\x1b.Ab\x1b/Ac", "abc"},
      {"cut off at the end", "a\x1b(", "a"},
      {"other escapes still drop only the esc", "a\x1b=b", "a=b"},
  };
  for (auto& c : cases) EXPECT_EQ(strip_ansi(c.text), c.plain) << c.name;
}

// tput sgr0 for xterm-256color, from the real terminfo: a block of `tput sgr0; echo x`.
TEST(StyledLinesAnsiLines, TputSgr0LeavesNoJunk) {
  // TERM is set inside the command, so the result does not depend on the terminal the tests run
  // in.
  FILE* p = ::popen("TERM=xterm-256color tput sgr0", "r");
  ASSERT_NE(p, nullptr);
  std::string sgr0;
  char buf[64];
  // fread does not end the buffer with a null, so each chunk is appended with its length.
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) sgr0.append(buf, n);
  ASSERT_EQ(::pclose(p), 0) << "tput (ncurses-bin) is needed";
  // Without ESC ( B in the sequence, the checks below would pass without exercising the charset
  // case.
  ASSERT_NE(sgr0.find("\x1b(B"), std::string::npos) << "terminfo no longer sends ESC ( B";
  const std::string output = "\x1b[1;31mred" + sgr0 + "x\r\n";
  EXPECT_EQ(strip_ansi(output), "redx\n");
  const auto lines = ansi_to_lines(output);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], (StyledLine{"redx", {span("red", kRed, true), span("x")}}));
}

// Inverse is a flag of its own: the foreground colour is kept as it was and not swapped, and
// ending bold with 22 leaves inverse on.
TEST(StyledLinesAnsiLines, InverseVideo) {
  struct {
    const char* name;
    std::string text;
    std::vector<StyledSpan> spans;
  } cases[] = {
      {"on and off", "a\x1b[7mhit\x1b[27mb", {span("a"), span("hit", std::nullopt, false, true), span("b")}},
      {"with a colour", "\x1b[31;7mX", {span("X", kRed, false, true)}},
      {"reset ends it", "\x1b[7ma\x1b[0mb", {span("a", std::nullopt, false, true), span("b")}},
      {"bold off leaves it", "\x1b[1;7ma\x1b[22mb", {span("a", std::nullopt, true, true), span("b", std::nullopt, false, true)}},
  };
  for (auto& c : cases) EXPECT_EQ(parse_ansi_spans(c.text), c.spans) << c.name;
  const auto lines = ansi_to_lines("less \x1b[7mmatch\x1b[27m here\n");
  ASSERT_EQ(lines.size(), 1u);
  // at() throws if there are fewer than two spans, where an index would read past the end.
  EXPECT_EQ(lines[0].spans.at(1), span("match", std::nullopt, false, true));
}

}  // namespace
