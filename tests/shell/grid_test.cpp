/*
 * Drives a grid both directly and through terminal_feed, then checks cells, cursor and generation
 * after resizes, line feeds, region scrolls and text extraction. The scroll tests mark the rows
 * with letter_rows and read column 0 back with first_column, so one short string shows which rows
 * moved and which were blanked. Rows are addressed by their place on the screen, however far the
 * ring behind them has turned.
 */
#include <gtest/gtest.h>

#include "drav/shell/grid.h"
#include "drav/shell/terminal.h"

using namespace drav::shell;

namespace {

// Fills each row with its own letter so moves are visible.
void letter_rows(TerminalGrid& g) {
  for (std::uint32_t r = 0; r < g.rows; ++r) g.fill_row(r, 0, g.cols, Cell{U'a' + r, 0, 0, 0});
}

std::string first_column(const TerminalGrid& g) {
  std::string out;
  for (std::uint32_t r = 0; r < g.rows; ++r) append_utf8(out, g.at(r, 0).ch);
  return out;
}

TEST(TerminalGrid, NewGridIsAtLeastTwoByTwo) {
  struct {
    std::uint16_t cols, rows, want_cols, want_rows;
  } cases[] = {{0, 0, 2, 2}, {1, 1, 2, 2}, {80, 24, 80, 24}, {1, 30, 2, 30}};
  for (auto c : cases) {
    Terminal t = terminal_new(c.cols, c.rows);
    EXPECT_EQ(t.grid.cols, c.want_cols);
    EXPECT_EQ(t.grid.rows, c.want_rows);
    EXPECT_EQ(t.grid.cell_count(), std::size_t{c.want_cols} * c.want_rows);
    EXPECT_EQ(t.grid.scroll_top, 0u);
    EXPECT_EQ(t.grid.scroll_bottom, c.want_rows - 1u);
    EXPECT_TRUE(t.grid.cursor_visible);
    EXPECT_EQ(t.grid.generation, 0u);
    EXPECT_EQ(t.grid.at(0, 0), kDefaultBlank);
  }
}

TEST(TerminalGrid, ResizeKeepsTheOverlapAndBlanksTheRest) {
  TerminalGrid g(80, 24);
  for (std::uint32_t r = 0; r < 24; ++r)
    for (std::uint32_t c = 0; c < 80; ++c) g.at_mut(r, c) = Cell{U'0' + (r + c) % 10, 1, 2, 1};
  g.cursor_row = 20;
  g.cursor_col = 70;
  // The arguments are columns, then rows. The cursor at (20, 70) lies outside 40 x 10 and is
  // pulled to the last row and column, (9, 39).
  grid_resize(g, 40, 10);
  ASSERT_EQ(g.cell_count(), 400u);
  for (std::uint32_t r = 0; r < 10; ++r)
    for (std::uint32_t c = 0; c < 40; ++c) ASSERT_EQ(g.at(r, c).ch, U'0' + (r + c) % 10);
  EXPECT_EQ(g.cursor_row, 9u);
  EXPECT_EQ(g.cursor_col, 39u);
  grid_resize(g, 80, 24);
  // What the shrink cut off stays lost when the grid grows again: (5, 39) still holds '4', from 44
  // % 10, but (5, 40) and (10, 0) come back blank.
  EXPECT_EQ(g.at(5, 39).ch, U'0' + 44 % 10);
  EXPECT_EQ(g.at(5, 40), kDefaultBlank);
  EXPECT_EQ(g.at(10, 0), kDefaultBlank);
  EXPECT_EQ(g.scroll_bottom, 23u);
}

TEST(TerminalGrid, ResizeToTheSameSizeChangesNothing) {
  TerminalGrid g(80, 24);
  g.generation = 7;
  grid_resize(g, 80, 24);
  EXPECT_EQ(g.generation, 7u);
  grid_resize(g, 1, 1);  // raised to 2 x 2
  EXPECT_EQ(g.generation, 8u);
  grid_resize(g, 2, 2);
  EXPECT_EQ(g.generation, 8u);
}

TEST(TerminalGrid, ResizeRelaysTheSavedPrimaryScreen) {
  Terminal t = terminal_new(4, 3);
  terminal_feed(t, "abcd\r\nefgh\r\nij");
  terminal_feed(t, "\x1b[?1049h");
  // The saved screen becomes 2 columns by 5 rows, 10 cells. The cursor saved after "ij" stood at
  // row 2, column 2, so it is pulled back to column 1.
  grid_resize(t.grid, 2, 5);
  ASSERT_TRUE(t.grid.saved_primary);
  EXPECT_EQ(t.grid.saved_primary->size(), 10u);
  EXPECT_EQ(t.grid.saved_primary_cursor, (GridPos{2, 1}));
  terminal_feed(t, "\x1b[?1049l");
  EXPECT_EQ(screen_text(t.grid), "ab\nef\nij");
}

TEST(TerminalGrid, LineFeedScrollsOnlyTheRegion) {
  TerminalGrid g(3, 6);
  letter_rows(g);
  g.scroll_top = 1;
  g.scroll_bottom = 3;
  g.cursor_row = 3;
  // The region holds b, c and d: b leaves, c and d move up, and row 3 turns blank while a, e and f
  // stay.
  line_feed(g);
  EXPECT_EQ(first_column(g), "acd ef");
  EXPECT_EQ(g.cursor_row, 3u);
}

TEST(TerminalGrid, LineFeedBelowTheRegionOnTheLastRowDoesNothing) {
  TerminalGrid g(3, 6);
  letter_rows(g);
  g.scroll_top = 0;
  g.scroll_bottom = 2;
  g.cursor_row = 5;
  line_feed(g);
  EXPECT_EQ(first_column(g), "abcdef");
  EXPECT_EQ(g.cursor_row, 5u);
  g.cursor_row = 4;
  line_feed(g);
  EXPECT_EQ(g.cursor_row, 5u);
}

TEST(TerminalGrid, ScrollRegionUpAndDown) {
  struct {
    bool up;
    std::uint32_t n;
    const char* want;
  } cases[] = {
      {true, 1, "acde f"}, {true, 2, "ade  f"}, {true, 9, "a    f"},
      {false, 1, "a bcdf"}, {false, 3, "a   bf"}, {false, 40, "a    f"},
  };
  // The region holds b to e. Up by 2 drops b and c and gives "ade  f"; a count beyond its four
  // rows, such as 9 or 40, blanks the region and nothing else.
  for (auto c : cases) {
    TerminalGrid g(2, 6);
    letter_rows(g);
    g.scroll_top = 1;
    g.scroll_bottom = 4;
    if (c.up) {
      scroll_up_region(g, c.n);
    } else {
      scroll_down_region(g, c.n);
    }
    EXPECT_EQ(first_column(g), c.want) << (c.up ? "up " : "down ") << c.n;
    EXPECT_EQ(g.at(1, 1).ch, g.at(1, 0).ch);  // whole rows moved
  }
}

// Many scrolls through the ring keep the screen in order.
TEST(TerminalGrid, RingKeepsRowOrderOverManyScrolls) {
  Terminal t = terminal_new(10, 4);
  for (int i = 0; i < 1000; ++i) terminal_feed(t, "line " + std::to_string(i) + "\r\n");
  // The last line break leaves the cursor on an empty fourth row, so three lines are visible and
  // screen_text leaves off the blank one.
  EXPECT_EQ(screen_text(t.grid), "line 997\nline 998\nline 999");
  std::vector<Cell> cells = t.grid.cells();
  ASSERT_EQ(cells.size(), 40u);
  EXPECT_EQ(cells[0].ch, U'l');
  EXPECT_EQ(cells[10 + 7].ch, U'8');
}

TEST(TerminalGrid, ScreenTextAndRowTexts) {
  TerminalGrid g(5, 4);
  EXPECT_EQ(screen_text(g), "");
  g.at_mut(0, 0).ch = U'a';
  g.at_mut(2, 0).ch = U'b';
  EXPECT_EQ(screen_text(g), "a\n\nb");
  g.at_mut(3, 2).ch = U'c';
  g.at_mut(3, 3).ch = 0x00E9;
  EXPECT_EQ(screen_text(g), "a\n\nb\n  cé");
  // The end row is exclusive, and an end past the grid, such as 99, stops at the last row.
  EXPECT_EQ(row_texts(g, 1, 3), (std::vector<std::string>{"", "b"}));
  EXPECT_EQ(row_texts(g, 3, 99), (std::vector<std::string>{"  cé"}));
}

}  // namespace
