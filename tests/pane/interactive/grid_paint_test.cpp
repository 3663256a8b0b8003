// Cell colours, sizes, runs, the cursor and the spinner of the live terminal view.
#include "pane/interactive/grid_paint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "drav/shell/terminal.h"

namespace drav::pane {
namespace {

using settings::CursorShape;
using ui::Rgba;
using ui::rgb;

// Sets the global theme mode for one scope and puts back the mode it found. The member initialiser
// saves the old mode before the body changes it; tests of one binary share that global, so without
// the restore a light test would change the colours that later tests see.
struct ThemeGuard {
  explicit ThemeGuard(bool light) : saved(ui::g_theme_mode) { ui::set_theme_mode(light ? 1 : 0); }
  ~ThemeGuard() { ui::set_theme_mode(saved); }
  std::uint8_t saved;
};

TEST(InteractiveView, TerminalColorCodes) {
  const Rgba fallback = rgb(1, 2, 3);
  struct Case {
    // 0 means no colour of its own and yields the fallback; 1 to 256 are the palette index plus
    // one; a value with kDirectColour set carries its RGB in the low 24 bits. So 17 + 36 + 6 + 1 =
    // 60 is palette index 59, the cube entry one step up on each axis, hence 95 three times. The
    // cube and direct colours are the same in both themes, while the grey ramp is mirrored: 233 is
    // (8, 8, 8) in dark and (238, 238, 238) in light, and 256 the reverse.
    std::uint32_t code;
    Rgba dark, light;
  } cases[] = {
      {0, fallback, fallback},
      {1, rgb(97, 97, 97), rgb(36, 38, 43)},
      {2, rgb(255, 130, 114), rgb(179, 36, 47)},
      {16, rgb(254, 255, 255), rgb(23, 24, 27)},
      {17, rgb(0, 0, 0), rgb(0, 0, 0)},            // cube origin
      {17 + 36 + 6 + 1, rgb(95, 95, 95), rgb(95, 95, 95)},
      {232, rgb(255, 255, 255), rgb(255, 255, 255)},  // cube corner
      {17 + 5 * 36, rgb(255, 0, 0), rgb(255, 0, 0)},
      {233, rgb(8, 8, 8), rgb(238, 238, 238)},
      {234, rgb(18, 18, 18), rgb(228, 228, 228)},
      {256, rgb(238, 238, 238), rgb(8, 8, 8)},
      {shell::kDirectColour | 0x123456u, rgb(0x12, 0x34, 0x56), rgb(0x12, 0x34, 0x56)},
  };
  for (const Case& c : cases) {
    {
      // The inner block ends this guard before the light one saves the mode, so each of them
      // restores the mode the test started with.
      ThemeGuard t(false);
      EXPECT_EQ(terminal_color(c.code, fallback), c.dark) << c.code;
    }
    ThemeGuard t(true);
    EXPECT_EQ(terminal_color(c.code, fallback), c.light) << c.code;
  }
}

TEST(InteractiveView, GridSizeFromPaneAndCells) {
  // The full width would hold 33 cells (300 / 9 = 33.3); 32 shows that an inset comes off before
  // the division.
  EXPECT_EQ(grid_size_for(300, 500, 9, 18).cols, 32u);
  // Only about 10 columns of 9 px would fit into 100 px, so the lower bound of 20 applies.
  EXPECT_EQ(grid_size_for(100, 500, 9, 18).cols, 20u);
  // 8 px of the height go to the inset; the other 189 px hold 10.5 rows, and the partial row is
  // dropped.
  EXPECT_EQ(grid_size_for(100, 8 + 18 * 10.5f, 9, 18).rows, 10u);
  EXPECT_EQ(grid_size_for(0, 0, 9, 18), (GridSize{20, 6}));
  // Cells of zero size must give the minimum grid instead of a division by zero.
  EXPECT_EQ(grid_size_for(300, 300, 0, 0), (GridSize{20, 6}));
}

// The setting is clamped to 12 to 20 and then reduced by one: 22 becomes 20 and then 19, 8 becomes
// 12 and then 11. The line height expected further down is 13 × 1.1 = 14.3.
TEST(InteractiveView, CellFontSizeClampsThenShrinksByOne) {
  EXPECT_EQ(cell_font_size(14), 13);
  EXPECT_EQ(cell_font_size(22), 19);
  EXPECT_EQ(cell_font_size(8), 11);
  const CellMetrics m = cell_metrics_from(ui::monospace_font(13), 7.5f, 13.0f);
  EXPECT_FLOAT_EQ(m.cell_width, 7.5f);
  EXPECT_FLOAT_EQ(m.line_height, 14.3f);
}

// Builds a row by hand, one cell per code point and with no style flags. It adds no right half
// after a wide character; the tests that need one feed a terminal or push the cell themselves.
std::vector<shell::Cell> cells_of(std::u32string_view text, std::uint32_t fg = 0, std::uint32_t bg = 0) {
  std::vector<shell::Cell> out;
  for (char32_t c : text) out.push_back(shell::Cell{c, fg, bg, 0});
  return out;
}

TEST(InteractiveView, RunsSplitAtNonAsciiAndKeepInnerSpaces) {
  auto row = cells_of(U"ab\u00e9   hello world  ");
  const auto runs = row_runs(row);
  ASSERT_EQ(runs.size(), 3u);
  // A run holds its first column, the column after its last, the text, the foreground and
  // background codes, and bold.
  EXPECT_EQ(runs[0], (GridRun{0, 2, "ab", 0, 0, false}));
  EXPECT_EQ(runs[1], (GridRun{2, 3, "\u00e9", 0, 0, false}));
  // The three blanks at columns 3 to 5 belong to no run, so this one starts at 6. Once begun, a
  // run keeps its blanks, trailing ones included: 11 characters of text and 2 spaces end it at 19.
  EXPECT_EQ(runs[2], (GridRun{6, 19, "hello world  ", 0, 0, false}));
}

TEST(InteractiveView, RunsBreakOnStyleAndPaintColouredBlanks) {
  std::vector<shell::Cell> row = cells_of(U"ab");
  row.push_back(shell::Cell{U'c', 2, 0, 0});
  // Same colour as the cell before, but flag 1 marks it bold, which alone is enough to start a new
  // run.
  row.push_back(shell::Cell{U'd', 2, 0, 1});
  row.push_back(shell::Cell{U' ', 0, 5, 0});
  row.push_back(shell::Cell{U' ', 0, 5, 0});
  // A blank with the default background paints nothing, so it neither joins the coloured run
  // before it nor makes a fifth one.
  row.push_back(shell::Cell{U' ', 0, 0, 0});
  const auto runs = row_runs(row);
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[1], (GridRun{2, 3, "c", 2, 0, false}));
  EXPECT_EQ(runs[2], (GridRun{3, 4, "d", 2, 0, true}));
  EXPECT_EQ(runs[3], (GridRun{4, 6, "  ", 0, 5, false}));  // blanks painted by their background
}

// A wide character's run covers its right half too, so its background fills both cells; a
// right half whose character was erased is a blank.
TEST(InteractiveView, WideCharactersRunOverBothOfTheirCells) {
  shell::Terminal t = shell::terminal_new(10, 2);
  // The wide characters take columns 1 to 2 and 4 to 5. SGR 44 is palette index 4 and is therefore
  // stored as 5; the closing blank has default colours and gives no run.
  shell::terminal_feed(t, "a\u65E5b\x1b[44m\uD55C\x1b[m ");
  const auto runs = row_runs(t.grid.row(0));
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0], (GridRun{0, 1, "a", 0, 0, false}));
  EXPECT_EQ(runs[1], (GridRun{1, 3, "\u65E5", 0, 0, false}));
  EXPECT_EQ(runs[2], (GridRun{3, 4, "b", 0, 0, false}));
  EXPECT_EQ(runs[3], (GridRun{4, 6, "\uD55C", 0, 5, false}));

  std::vector<shell::Cell> orphan = cells_of(U"x");
  // A right half with no wide character to its left; its background must still be painted.
  orphan.push_back(shell::Cell{shell::kWideTail, 0, 5, 0});
  EXPECT_EQ(row_runs(orphan)[1], (GridRun{1, 2, " ", 0, 5, false}));
}

// Takes 10 px per byte, so é, two bytes in UTF-8, measures 20. The width differs from the 9 px
// cells on purpose of the checks below: a position summed up from text widths would not match one
// counted in columns.
float measure(std::string_view text, ui::FontId) { return 10.0f * float(text.size()); }

struct Painted {
  std::vector<ui::TextShape> texts;
  std::vector<ui::RectShape> rects;
};

// Paints into a fixed area of 600 × 400 px with cells of 9 × 20. The results are split by kind, so
// a test can't tell from them whether a fill was painted before or after a text.
Painted paint(const shell::TerminalGrid& grid, bool cursor, CursorShape shape = CursorShape::Bar) {
  ui::RecordingPainter p;
  const CellMetrics m{ui::monospace_font(14), 9.0f, 20.0f};
  paint_grid_cells(p, grid, {{100, 50}, {700, 450}}, m, &measure, cursor, shape);
  return {p.all<ui::TextShape>(), p.all<ui::RectShape>()};
}

TEST(InteractiveView, PaintedRunsSitAtTheirColumns) {
  ThemeGuard dark(false);
  shell::Terminal t = shell::terminal_new(20, 3);
  shell::terminal_feed(t, "xy\u00e9 \x1b[1;31mB\x1b[0m \x1b[44m  \x1b[0m");
  const Painted out = paint(t.grid, false);
  ASSERT_EQ(out.texts.size(), 3u);
  // Left edges: x0 = 106, y0 = 54; the painter centres text on its anchor.
  auto left = [](const ui::TextShape& s) { return s.anchor.x - 10.0f * float(s.text.size()) * 0.5f; };
  EXPECT_EQ(out.texts[0].text, "xy");
  EXPECT_FLOAT_EQ(left(out.texts[0]), 106.0f);
  EXPECT_EQ(out.texts[1].text, "\u00e9");
  EXPECT_FLOAT_EQ(left(out.texts[1]), 106.0f + 2 * 9.0f);
  EXPECT_EQ(out.texts[2].text, "B");
  EXPECT_FLOAT_EQ(left(out.texts[2]), 106.0f + 4 * 9.0f);
  // The anchor lies 7 px below the top of the row, half of the 14 px font and not half of the 20
  // px line.
  EXPECT_FLOAT_EQ(out.texts[0].anchor.y, 54.0f + 7.0f);
  // Bold red in the dark theme is 30 brighter per channel, capped.
  EXPECT_EQ(out.texts[2].color, rgb(255, 160, 144));
  EXPECT_EQ(out.texts[0].color, rgb(230, 230, 230));
  // The blue blanks paint a background but no text.
  bool blue = false;
  // Looks for the exact rectangle: columns 6 and 7 as one fill, as high as the whole line so that
  // stacked rows leave no gap.
  for (const auto& r : out.rects)
    if (r.rect == ui::Rect{{106.0f + 6 * 9.0f, 54.0f}, {106.0f + 8 * 9.0f, 74.0f}}) blue = r.fill == rgb(165, 213, 254);
  EXPECT_TRUE(blue);
}

TEST(InteractiveView, BoldDarkensInTheLightTheme) {
  ThemeGuard light(true);
  shell::Terminal t = shell::terminal_new(10, 2);
  shell::terminal_feed(t, "\x1b[1mA");
  // The light theme's default text is (23, 24, 27), so a step of 30 down, like the one up in the
  // dark theme, has to stop at 0 in each channel.
  EXPECT_EQ(paint(t.grid, false).texts.at(0).color, rgb(0, 0, 0));
}

TEST(InteractiveView, RowsBelowTheGridAreNotVisited) {
  shell::Terminal t = shell::terminal_new(10, 40);
  // The last line feed scrolls once, which leaves 39 rows with text, more than the area can show.
  // Each painted row gives one text, so the count of texts is the count of rows.
  for (int i = 0; i < 40; ++i) shell::terminal_feed(t, "x\r\n");
  // 400 px high from y 50: rows with tops at 54 + 20 r ≤ 450, r = 0 … 19, the last one clipped.
  EXPECT_EQ(paint(t.grid, false).texts.size(), 20u);
}

TEST(InteractiveView, CursorShapesAndVisibility) {
  ThemeGuard dark(false);
  shell::Terminal t = shell::terminal_new(10, 3);
  shell::terminal_feed(t, "ab\r\nc");  // cursor at row 1, col 1
  // Column 1 starts at 106 + 9 and row 1 at 54 + 20.
  const ui::Rect cell{{106.0f + 9.0f, 74.0f}, {106.0f + 18.0f, 94.0f}};
  struct Case {
    CursorShape shape;
    ui::Rect rect;
  } cases[] = {
      {CursorShape::Bar, {cell.min, {cell.min.x + 2, cell.max.y}}},
      {CursorShape::Block, cell},
      {CursorShape::Underline, {{cell.min.x, cell.max.y - 2}, cell.max}},
  };
  for (const Case& c : cases) {
    const auto rects = paint(t.grid, true, c.shape).rects;
    // No cell here has a background, so the single rectangle must be the cursor.
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].rect, c.rect);
    EXPECT_EQ(rects[0].fill, ui::premultiplied(77, 88, 153, 153));
  }
  EXPECT_TRUE(paint(t.grid, false).rects.empty());  // unfocused
  // DECTCEM off: the program hides its cursor, and that wins even though the view asks for one.
  shell::terminal_feed(t, "\x1b[?25l");
  EXPECT_TRUE(paint(t.grid, true).rects.empty());
}

TEST(InteractiveView, CursorBlinkPhases) {
  // With blinking off the cursor stays visible, also at times that fall into the dark part of a
  // cycle (0.8 to 1.2 s).
  EXPECT_TRUE(cursor_blink_phase(false, 1.0).visible);
  EXPECT_TRUE(cursor_blink_phase(false, 0.9).visible);
  struct Case {
    double time;
    bool visible;
    // Seconds until the state flips. The defaults are 0.8 s on and 0.4 s off: 2.3 is 1.1 into the
    // second cycle, so the cursor is off for another 0.1. A time of exactly 1.2 already belongs to
    // the next cycle.
    float next;
  } cases[] = {{0.0, true, 0.8f}, {0.5, true, 0.3f}, {0.9, false, 0.3f}, {1.2, true, 0.8f}, {2.3, false, 0.1f}};
  for (const Case& c : cases) {
    const BlinkPhase b = cursor_blink_phase(true, c.time);
    EXPECT_EQ(b.visible, c.visible) << c.time;
    EXPECT_NEAR(b.next_change, c.next, 1e-4) << c.time;
  }
  // A period below 0.1 s counts as 0.1 s: 0.02 on, 0.01 off.
  EXPECT_TRUE(cursor_blink_phase(true, 0.05, 0.02f, 0.01f).visible == false);
  // This tells the two periods apart: 0.11 is 0.01 into a 0.1 s cycle, so on, but with 0.03 s it
  // would be 0.02 in, where the on part has ended.
  EXPECT_TRUE(cursor_blink_phase(true, 0.11, 0.02f, 0.01f).visible);
  EXPECT_FLOAT_EQ(cursor_blink_phase(true, 0.0, 0.02f, 0.01f).next_change, 0.02f);
}

TEST(InteractiveView, SpinnerDotsTurnAsAFadingTail) {
  ThemeGuard light(true);
  const auto dots = spinner_dots(1.0, {200, 100});
  ASSERT_EQ(dots.size(), 12u);
  // The ring has a radius of 11 and its centre is 22 px above the given point. At time 1.0 the
  // leading dot stands at 2.2 radians.
  EXPECT_NEAR(dots[0].center.x, 200 + 11 * std::cos(2.2), 1e-3);
  EXPECT_NEAR(dots[0].center.y, 78 + 11 * std::sin(2.2), 1e-3);
  // Each dot trails the one before it by a twelfth of a turn, so dot 3 is a quarter turn behind.
  const double t3 = 2.2 - 2 * M_PI * 3 / 12;
  EXPECT_NEAR(dots[3].center.x, 200 + 11 * std::cos(t3), 1e-3);
  EXPECT_EQ(dots[0].color, (Rgba{2, 38, 251, 255}));
  EXPECT_EQ(dots[6].color, (Rgba{2, 38, 251, 147}));   // 255 × (0.15 + 0.85 × 0.5) = 146.6
  EXPECT_EQ(dots[11].color, (Rgba{2, 38, 251, 56}));   // 255 × 0.2208 = 56.3
}

// Inverse video (less's search hits, htop's bar, vim's visual selection): the cell's colours
// swap, the defaults included, and inverse blanks are painted too.
TEST(InteractiveView, InverseCellsSwapTheirColours) {
  ThemeGuard dark(false);
  shell::Terminal t = shell::terminal_new(20, 2);
  // SGR 27 ends only the inverse style. The columns are a at 0, hit at 1 to 3, b at 4, X at 5 and
  // the inverse blanks at 6 and 7.
  shell::terminal_feed(t, "a\x1b[7mhit\x1b[27mb\x1b[7;31;44mX\x1b[0m\x1b[7m  \x1b[m");
  const Painted out = paint(t.grid, false);
  // Finds a fill that spans exactly the columns c0 up to but not including c1 of the first row; a
  // fill split into several rectangles would not be found and gives nullopt.
  auto rect_at = [&](float c0, float c1) -> std::optional<Rgba> {
    for (const auto& r : out.rects)
      if (r.rect == ui::Rect{{106.0f + c0 * 9.0f, 54.0f}, {106.0f + c1 * 9.0f, 74.0f}}) return r.fill;
    return std::nullopt;
  };
  auto text_color = [&](std::string_view text) -> std::optional<Rgba> {
    for (const auto& s : out.texts)
      if (s.text == text) return s.color;
    return std::nullopt;
  };
  // Default colours swapped: the fill is the default text colour, the text the screen's fill.
  EXPECT_EQ(rect_at(1, 4), rgb(230, 230, 230));
  EXPECT_EQ(text_color("hit"), rgb(5, 5, 5));
  // Plain text around it keeps its colours and has no fill.
  EXPECT_EQ(text_color("a"), rgb(230, 230, 230));
  EXPECT_FALSE(rect_at(0, 1));
  // Red on blue inverted: blue text on a red fill.
  EXPECT_EQ(rect_at(5, 6), rgb(255, 130, 114));
  EXPECT_EQ(text_color("X"), rgb(165, 213, 254));
  // Inverse blanks paint a bar in the text colour.
  EXPECT_EQ(rect_at(6, 8), rgb(230, 230, 230));
  EXPECT_TRUE(screen_has_content(t.grid));
  shell::Terminal blank = shell::terminal_new(10, 2);
  // One inverse blank and no text at all still counts as content, because it paints a visible bar.
  shell::terminal_feed(blank, "\x1b[7m \x1b[0m");
  EXPECT_TRUE(screen_has_content(blank.grid));
}

TEST(InteractiveView, InverseInTheLightTheme) {
  ThemeGuard light(true);
  shell::Terminal t = shell::terminal_new(10, 2);
  shell::terminal_feed(t, "\x1b[7mon");
  const Painted out = paint(t.grid, false);
  ASSERT_EQ(out.texts.size(), 1u);
  EXPECT_EQ(out.texts[0].color, rgb(245, 245, 246));
  ASSERT_EQ(out.rects.size(), 1u);
  EXPECT_EQ(out.rects[0].fill, rgb(23, 24, 27));
}

TEST(InteractiveView, BlankScreensHaveNoContent) {
  shell::Terminal t = shell::terminal_new(10, 3);
  // Blanks that were written and cells that were erased count alike as empty, as long as their
  // background is the default one.
  shell::terminal_feed(t, "   \r\n  \x1b[2J");
  EXPECT_FALSE(screen_has_content(t.grid));
  shell::terminal_feed(t, "\x1b[41m \x1b[0m");
  EXPECT_TRUE(screen_has_content(t.grid));
}

}  // namespace
}  // namespace drav::pane
