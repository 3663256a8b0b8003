// Two-column characters on the emulated screen when an erase, an insert, a delete or a
// character written over them cuts one in half.
#include <gtest/gtest.h>

#include <string>

#include "drav/shell/terminal.h"

namespace drav::shell {
namespace {

// A two-column character that loses one half to an erase, an insert, a delete or a character
// written over it goes whole: the other half becomes a blank, in the text and in the cells.
TEST(VtWideCharacters, OneCutInHalfGoesWhole) {
  constexpr char32_t T = kWideTail;
  const std::string start = "\u65E5\u672C" "ab";  // 日 in columns 0-1, 本 in 2-3
  struct Case {
    const char* name;
    std::uint16_t cols;
    std::string bytes;
    std::string screen;
    std::u32string row;  // the characters of the row the cut is in, tails as kWideTail
    std::uint32_t row_index = 0;
  } cases[] = {
      {"el 0 from a right half", 8, start + "\x1b[1;4H\x1b[K", "\u65E5", {U'\u65E5', T, ' ', ' ', ' ', ' ', ' ', ' '}},
      {"el 1 through a left half", 8, start + "\x1b[1;3H\x1b[1K", "    ab", {' ', ' ', ' ', ' ', 'a', 'b', ' ', ' '}},
      {"ed 0 from a right half", 8, start + "\x1b[1;4H\x1b[J", "\u65E5", {U'\u65E5', T, ' ', ' ', ' ', ' ', ' ', ' '}},
      {"ed 1 through a left half", 8, start + "\x1b[1;3H\x1b[1J", "    ab", {' ', ' ', ' ', ' ', 'a', 'b', ' ', ' '}},
      {"ech of a left half", 8, start + "\x1b[1;3H\x1b[X", "\u65E5  ab", {U'\u65E5', T, ' ', ' ', 'a', 'b', ' ', ' '}},
      {"ech of a right half", 8, start + "\x1b[1;2H\x1b[X", "  \u672C" "ab", {' ', ' ', U'\u672C', T, 'a', 'b', ' ', ' '}},
      {"ech ending on a left half in the next row", 4, "abcd" + start.substr(0, 6) + "\x1b[1;4H\x1b[2X", "abc\n  \u672C",
       {' ', ' ', U'\u672C', T}, 1},
      {"ich at a right half", 8, start + "\x1b[1;2H\x1b[@", "   \u672C" "ab", {' ', ' ', ' ', U'\u672C', T, 'a', 'b', ' '}},
      {"ich pushing a right half off the row", 8, "abcdef\u65E5\x1b[1;1H\x1b[@", " abcdef", {' ', 'a', 'b', 'c', 'd', 'e', 'f', ' '}},
      {"dch of a right half", 8, start + "\x1b[1;2H\x1b[P", " \u672C" "ab", {' ', U'\u672C', T, 'a', 'b', ' ', ' ', ' '}},
      {"dch of a left half", 8, start + "\x1b[1;3H\x1b[P", "\u65E5 ab", {U'\u65E5', T, ' ', 'a', 'b', ' ', ' ', ' '}},
      {"dch of both halves leaves no blank", 8, start + "\x1b[1;3H\x1b[2P", "\u65E5" "ab", {U'\u65E5', T, 'a', 'b', ' ', ' ', ' ', ' '}},
      {"a character over a right half", 8, start + "\x1b[1;2HX", " X\u672C" "ab", {' ', 'X', U'\u672C', T, 'a', 'b', ' ', ' '}},
      {"a character over a left half", 8, start + "\x1b[1;1HX", "X \u672C" "ab", {'X', ' ', U'\u672C', T, 'a', 'b', ' ', ' '}},
      {"a wide character over two halves", 8, start + "\x1b[1;2H\u8A9E", " \u8A9E ab", {' ', U'\u8A9E', T, ' ', 'a', 'b', ' ', ' '}},
  };
  for (const Case& c : cases) {
    Terminal t = terminal_new(c.cols, 2);
    terminal_feed(t, c.bytes);
    EXPECT_EQ(screen_text(t.grid), c.screen) << c.name;
    std::u32string row;
    for (const Cell& cell : t.grid.row(c.row_index)) row.push_back(static_cast<char32_t>(cell.ch));
    EXPECT_TRUE(row == c.row) << c.name;
  }
}

}  // namespace
}  // namespace drav::shell
