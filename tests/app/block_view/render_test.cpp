/*
 * Checks how parsed terminal output turns into coloured sections ready to draw. span_color maps a
 * span's colour through the current theme, and layout_output_line cuts the spans wherever a filter
 * hit or a link begins or ends. The slicing helpers break up long lines and shift highlights to
 * match. Section and highlight offsets count bytes of the line, while a piece also records the
 * index of its first character. Colours depend on a global theme mode, so those tests hold a
 * ThemeGuard.
 */
#include "block_view/render.h"
#include "block_view/output_lines.h"

#include <gtest/gtest.h>

#include "drav/ui/color.h"

namespace drav::block_view {
namespace {

// Sets the theme for one scope and restores the earlier mode on exit, also when a failed ASSERT
// returns early.
class ThemeGuard {
 public:
  // The initializer reads the old mode before the body changes it.
  explicit ThemeGuard(std::uint8_t mode) : old_(ui::g_theme_mode) { ui::set_theme_mode(mode); }
  ~ThemeGuard() { ui::set_theme_mode(old_); }

 private:
  std::uint8_t old_;
};

shell::StyledSpan span(std::optional<shell::Rgb> fg, std::string text = "x") {
  return shell::StyledSpan{std::move(text), fg, false};
}

TEST(SpanColor, ThemedTable) {
  struct Case {
    std::optional<shell::Rgb> in;
    ui::Rgba light, dark;
  };
  // Palette colours are matched exactly: CD3131 is themed, while CD3132, one step off in blue,
  // passes through unchanged in both modes. Indexes 16 and 231, the black and white corners of the
  // colour cube, are themed as well.
  const std::vector<Case> cases = {
      {std::nullopt, ui::rgb(0x1B, 0x1C, 0x20), ui::rgb(0xFF, 0xFF, 0xFF)},
      {shell::Rgb{0xCD, 0x31, 0x31}, ui::rgb(0xB3, 0x24, 0x2F), ui::rgb(0xFF, 0x82, 0x72)},
      {shell::Rgb{0xCD, 0x31, 0x32}, ui::rgb(0xCD, 0x31, 0x32), ui::rgb(0xCD, 0x31, 0x32)},
      {shell::ansi_palette_rgb(16), ui::rgb(0x24, 0x26, 0x2B), ui::rgb(0x61, 0x61, 0x61)},
      {shell::ansi_palette_rgb(231), ui::rgb(0x17, 0x18, 0x1B), ui::rgb(0xFE, 0xFF, 0xFF)},
      {shell::Rgb{0x29, 0xB8, 0xDB}, ui::rgb(0x10, 0x75, 0x6D), ui::rgb(0xE5, 0xE6, 0xFE)},
      {shell::Rgb{1, 2, 3}, ui::rgb(1, 2, 3), ui::rgb(1, 2, 3)},
  };
  for (const auto& c : cases) {
    {
      // Mode 1 is the light theme and mode 0 the dark one. The block ends this guard before the
      // next one starts.
      ThemeGuard g(1);
      EXPECT_EQ(span_color(span(c.in)), c.light);
    }
    {
      ThemeGuard g(0);
      EXPECT_EQ(span_color(span(c.in)), c.dark);
    }
  }
}

TEST(SpanColor, EverySgrPaletteColourIsThemed) {
  ThemeGuard g(0);
  for (int i = 0; i < 16; ++i) {
    auto in = shell::ansi_palette_rgb(static_cast<std::uint8_t>(i));
    // Checks that the theme changes the raw colour, not what it becomes. A dark theme entry equal
    // to its palette colour would fail here.
    EXPECT_NE(span_color(span(in)), ui::rgb(in.r, in.g, in.b)) << i;
  }
  // SGR 31 from real output reaches the same themed red.
  auto lines = shell::ansi_to_lines("\x1b[31mred\x1b[0m");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(span_color(lines[0].spans.at(0)), ui::rgb(0xFF, 0x82, 0x72));
}

TEST(BlockLines, Sizes) {
  // The sizes fit the setting less 2, held between 10 and 18: 14 gives 12, 10 is raised from 8 to
  // 10, and 24 is cut from 22 to 18.
  const std::vector<std::tuple<float, float>> cases = {{10, 10}, {12, 10}, {14, 12}, {20, 18}, {24, 18}};
  for (auto [setting, size] : cases) {
    EXPECT_FLOAT_EQ(output_text_size(setting), size) << setting;
    EXPECT_FLOAT_EQ(output_line_height(setting), size * 16 / 13) << setting;
  }
}

// The span texts must join up to the line's text, since highlights and links are given as offsets
// into the whole: "world.log" starts at 6.
shell::StyledLine two_spans() {
  // "hello " default, "world.log" red
  return shell::StyledLine{"hello world.log",
                           {span(std::nullopt, "hello "), span(shell::Rgb{0xCD, 0x31, 0x31}, "world.log")}};
}

TEST(BlockLines, SectionsSplitByHighlightAndLink) {
  ThemeGuard g(0);
  const auto line = two_spans();
  const ui::Rgba white = ui::rgb(255, 255, 255), red = ui::rgb(0xFF, 0x82, 0x72);
  const ui::Rgba hi = ui::rgb(0x26, 0x35, 0x7A), link = ui::rgb(0x81, 0x93, 0xFF);

  auto plain = layout_output_line(line, nullptr, {}, 300, 14);
  ASSERT_EQ(plain.sections.size(), 2u);
  // The last two values are the underline width and the section's first byte in the line.
  EXPECT_EQ(plain.sections[1], (LineSection{"world.log", red, std::nullopt, 0, 6}));
  EXPECT_FLOAT_EQ(plain.size, 12);
  EXPECT_FLOAT_EQ(plain.wrap_width, 300);

  // A range inside one span splits it in three; one past the end is clipped.
  auto high = layout_output_line(line, nullptr, {{7, 9}, {13, 99}}, 300, 14);
  // The line has 15 bytes, so {13, 99} ends at 15 and marks "og". The range {7, 9} cuts
  // "world.log" at 7 and 9.
  const std::vector<LineSection> want_high = {
      {"hello ", white, std::nullopt, 0, 0}, {"w", red, std::nullopt, 0, 6},
      {"or", red, hi, 0, 7},                 {"ld.l", red, std::nullopt, 0, 9},
      {"og", red, hi, 0, 13}};
  EXPECT_EQ(high.sections, want_high);

  // A link over two spans takes the link colour and underline across both.
  OutputLink l{"/x", 3, 10, false};
  auto linked = layout_output_line(line, &l, {{0, 4}}, 300, 14);
  // Cuts fall at 3 and 10 for the link, at 4 for the highlight and at 6 for the span edge. The
  // span edge still splits the link, although both sides look the same.
  const std::vector<LineSection> want_link = {
      {"hel", white, hi, 0, 0}, {"l", link, hi, 1, 3},          {"o ", link, std::nullopt, 1, 4},
      {"worl", link, std::nullopt, 1, 6}, {"d.log", red, std::nullopt, 0, 10}};
  EXPECT_EQ(linked.sections, want_link);
}

// Inverse spans (less, htop, man) swap text and background: the span's colour fills behind
// the text, which takes the card's fill. A filter hit keeps its own background.
TEST(BlockLines, InverseSpansSwapTheirColours) {
  const shell::StyledLine line{"a hit", {shell::StyledSpan{"a ", std::nullopt, false, false},
                                         shell::StyledSpan{"hit", shell::Rgb{0xCD, 0x31, 0x31}, false, true}}};
  {
    ThemeGuard g(0);
    const auto req = layout_output_line(line, nullptr, {}, 300, 14);
    ASSERT_EQ(req.sections.size(), 2u);
    EXPECT_EQ(req.sections[0], (LineSection{"a ", ui::rgb(255, 255, 255), std::nullopt, 0, 0}));
    EXPECT_EQ(req.sections[1], (LineSection{"hit", ui::rgb(17, 17, 17), ui::rgb(0xFF, 0x82, 0x72), 0, 2}));
    // The hit covers just the "h", which goes back to red text on the highlight colour, while "it"
    // stays swapped.
    const auto hit = layout_output_line(line, nullptr, {{2, 3}}, 300, 14);
    ASSERT_EQ(hit.sections.size(), 3u);
    EXPECT_EQ(hit.sections[1], (LineSection{"h", ui::rgb(0xFF, 0x82, 0x72), ui::rgb(0x26, 0x35, 0x7A), 0, 2}));
    EXPECT_EQ(hit.sections[2], (LineSection{"it", ui::rgb(17, 17, 17), ui::rgb(0xFF, 0x82, 0x72), 0, 3}));
  }
  ThemeGuard g(1);
  const shell::StyledLine plain{"sel", {shell::StyledSpan{"sel", std::nullopt, false, true}}};
  const auto req = layout_output_line(plain, nullptr, {}, 300, 14);
  ASSERT_EQ(req.sections.size(), 1u);
  // Without a colour of its own, the span fills with the theme's default text colour.
  EXPECT_EQ(req.sections[0], (LineSection{"sel", ui::rgb(255, 255, 255), ui::rgb(0x1B, 0x1C, 0x20), 0, 0}));
}

TEST(BlockLines, LongLinesSplitIntoPiecesOfWholeCharacters) {
  // Three-byte characters, four per piece: no piece cuts one, each knows its first character.
  const std::string text = "\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5" "ab";
  // Four characters of three bytes end at byte 12. The second piece starts at character 4 and
  // holds one more of them plus "ab", so it ends at 17.
  EXPECT_EQ(line_pieces(text, 4), (std::vector<LinePiece>{{0, 12, 0}, {12, 17, 4}}));
  EXPECT_EQ(line_pieces("abcdefg", 3), (std::vector<LinePiece>{{0, 3, 0}, {3, 6, 3}, {6, 7, 6}}));
  EXPECT_TRUE(line_pieces("", 3).empty());
  // Whole rows of cells: 700 px at 7 px per cell is 100 cells a row.
  EXPECT_EQ(piece_chars(7.0f, 700.0f), 100u * kRowsPerPiece);

  const shell::StyledLine line{"red and plain", {shell::StyledSpan{"red ", shell::Rgb{205, 49, 49}, false, false},
                                                 shell::StyledSpan{"and plain", std::nullopt, true, true}}};
  // Bytes 2 to 9 cut both spans, and each part keeps the colour and flags of its span.
  const auto mid = line_slice(line, 2, 9);
  EXPECT_EQ(mid.text, "d and p");
  EXPECT_EQ(mid.spans, (std::vector<shell::StyledSpan>{{"d ", shell::Rgb{205, 49, 49}, false, false},
                                                       {"and p", std::nullopt, true, true}}));
  // Ranges are clipped to the slice and then shifted by its start: {5, 12} becomes {5, 9} and then
  // {3, 7}. The range {12, 13} lies outside and is dropped.
  EXPECT_EQ(highlights_slice({{0, 3}, {5, 12}, {12, 13}}, 2, 9), (std::vector<ByteRange>{{0, 1}, {3, 7}}));
}

TEST(BlockLines, MarksNeverSplitACharacter) {
  ThemeGuard g(1);
  shell::StyledLine line{"é€x", {span(std::nullopt, "é€x")}};
  // é takes bytes 0 and 1 and € bytes 2 to 4, so the range {1, 3} starts and ends inside a
  // character. It is widened to 0 to 5.
  auto req = layout_output_line(line, nullptr, {{1, 3}}, 100, 14);
  ASSERT_EQ(req.sections.size(), 2u);
  EXPECT_EQ(req.sections[0].text, "é€");
  EXPECT_EQ(req.sections[1].text, "x");
}

TEST(BlockLines, EmptyLineHasNoSections) {
  shell::StyledLine line{"", {}};
  auto req = layout_output_line(line, nullptr, {{0, 4}}, 100, 13);
  EXPECT_TRUE(req.sections.empty());
  // The height comes from the text size alone, so an empty line keeps a full row: setting 13 gives
  // size 11.
  EXPECT_FLOAT_EQ(req.line_height, 11.0f * 16 / 13);
}

TEST(BlockBody, DurationLabels) {
  // The two labels format time differently: 75000 ms is 1m15s in the first and 75.000s in the
  // compact one. The compact label keeps its two leading spaces even when the path is empty.
  const std::vector<std::tuple<std::string, std::optional<std::uint64_t>, std::string, std::string>> cases = {
      {"~/src/app", 1234, "~/src/app (1.234s)", "~/src/app  (1.234s)"},
      {"~/src/app", 42000, "~/src/app (42.0s)", "~/src/app  (42.000s)"},
      {"~/src/app", 75000, "~/src/app (1m15s)", "~/src/app  (75.000s)"},
      {"", 2400, "(2.400s)", "  (2.400s)"},
      {"/tmp", std::nullopt, "/tmp", "/tmp"},
      {"", std::nullopt, "", ""},
  };
  for (const auto& [path, ms, meta, compact] : cases) {
    EXPECT_EQ(metadata_label(path, ms), meta);
    EXPECT_EQ(compact_label(path, ms), compact);
  }
}

}  // namespace
}  // namespace drav::block_view
