/*
 * Feeds byte streams to a Terminal and checks the grid they leave: text, cursor, pen, modes,
 * replies and change counter. Each case starts from a fresh terminal_new, since a terminal carries
 * its parser state, pen and modes from one terminal_feed to the next. Most visible results go
 * through screen_text, while colours and blanks are compared cell by cell, as text can't show
 * them. Tests that feed one terminal several times depend on the order of those feeds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drav/shell/terminal.h"

using namespace drav::shell;

namespace {

struct ScreenCase {
  const char* name;
  std::uint16_t cols, rows;
  // Rows and columns inside the sequences count from 1, unlike the cursor field, which counts from
  // 0.
  std::string bytes;
  // Rows are joined by newlines, with blank cells at the end of a row and blank rows at the end of
  // the screen left out, so an erased screen is the empty string.
  std::string screen;
  // Where the cursor rests after the last byte. A full row leaves it on the last column, not past
  // it: "abcd" in four columns ends at {0, 3}, and only the next print moves it to the next row.
  GridPos cursor;
};

// Byte streams and the screen and cursor they leave.
const std::vector<ScreenCase>& screen_cases() {
  // Some literals are split, as in "\x1b" "7", because a hex escape takes in every hex digit that
  // follows it. For a traced case take the line insert inside region 2 to 4: with the cursor on
  // row 3, c moves down to row 4, d falls out of the region, and e below it stays in place. The
  // erase of 10 cells from column 76 of 80 clears five cells on that row and five on the next.
  static const std::vector<ScreenCase> kCases = {
      {"text and newline keeps the column", 10, 3, "ab\ncd", "ab\n  cd", {1, 4}},
      // East Asian wide characters take two columns, as wcwidth says and xterm does.
      {"wide characters take two columns", 20, 2, "\u65E5\u672C\u8A9E \u4E2D\u6587 \uD55C\uAD6D\uC5B4",
       "\u65E5\u672C\u8A9E \u4E2D\u6587 \uD55C\uAD6D\uC5B4", {0, 18}},
      {"a wide character left of the last column wraps first", 5, 3, "abcd\u65E5", "abcd\n\u65E5", {1, 2}},
      {"a wide character filling the row leaves the wrap pending", 4, 3, "ab\u65E5", "ab\u65E5", {0, 3}},
      {"the print after a row-filling wide character wraps", 4, 3, "ab\u65E5X", "ab\u65E5\nX", {1, 1}},
      {"writing over a right half blanks the left", 10, 2, "\u65E5\u672C\x1b[1;2HX", " X\u672C", {0, 2}},
      {"writing over a left half blanks the right", 10, 2, "\u65E5\u672C\x1b[1;1HX", "X \u672C", {0, 1}},
      {"ascii over a right half blanks the left", 10, 2, "\u65E5\u672C\x1b[1;2Hxy", " xy", {0, 3}},
      {"a wide character across two halves", 10, 2, "ab\u65E5\x1b[1;2H\u672C", "a\u672C", {0, 3}},
      {"crlf", 10, 3, "ab\r\ncd", "ab\ncd", {1, 2}},
      {"backspace stops at column 0", 10, 3, "ab\b\b\bX", "Xb", {0, 1}},
      {"tab stops", 20, 2, "a\tb\tc", "a       b       c", {0, 17}},
      {"tab stops at the last column", 10, 2, "abcdefghi\tX", "abcdefghiX", {0, 9}},
      {"vt and ff feed lines", 5, 4, "a\x0b" "b\x0c" "c", "a\n b\n  c", {2, 3}},
      {"wrap onto the next row", 4, 3, "abcdef", "abcd\nef", {1, 2}},
      {"full row leaves the cursor on the last column", 4, 3, "abcd", "abcd", {0, 3}},
      {"cr clears the pending wrap", 4, 3, "abcd\rX", "Xbcd", {0, 1}},
      {"sgr clears the pending wrap", 4, 3, "abcd\x1b[mX", "abcX", {0, 3}},
      {"wrap at the bottom scrolls", 3, 2, "abcdefg", "def\ng", {1, 1}},
      {"scrolling at the bottom", 5, 3, "1\r\n2\r\n3\r\n4", "2\n3\n4", {2, 1}},
      {"cup", 10, 5, "\x1b[3;4HX", "\n\n   X", {2, 4}},
      {"cup defaults and clamps", 10, 5, "\x1b[2;3H\x1b[HX\x1b[99;99HY", "X\n\n\n\n         Y", {4, 9}},
      {"hvp", 10, 5, "\x1b[2;2fX", "\n X", {1, 2}},
      {"cuu cud cuf cub", 10, 5, "\x1b[3;3H\x1b[AX\x1b[2BY\x1b[3CZ\x1b[9DW", "\n  X\n\nW  Y   Z", {3, 1}},
      {"cursor moves clamp", 5, 3, "\x1b[9A\x1b[9DX\x1b[9B\x1b[9CY", "X\n\n    Y", {2, 4}},
      {"cnl cpl", 10, 5, "\x1b[3;5H\x1b[EX\x1b[2FY", "\nY\n\nX", {1, 1}},
      {"cha hpa vpa vpr hpr", 10, 5, "\x1b[5GA\x1b[2`B\x1b[3dC\x1b[eD\x1b[2aE", " B  A\n\n  C\n   D  E", {3, 7}},
      {"ed 0", 5, 3, "abcde\r\nfghij\x1b[1;3H\x1b[J", "ab", {0, 2}},
      {"ed 1", 5, 3, "abcde\r\nfghij\x1b[2;2H\x1b[1J", "\n  hij", {1, 1}},
      {"ed 2 keeps the cursor", 5, 3, "abcde\r\nfg\x1b[2J", "", {1, 2}},
      {"el 0 1 2", 6, 3, "abcdef\x1b[1;3H\x1b[K\r\nghijkl\x1b[2;3H\x1b[1K\r\nmnopqr\x1b[2K", "ab\n   jkl", {2, 5}},
      {"ich", 6, 2, "abcdef\x1b[1;2H\x1b[2@", "a  bcd", {0, 1}},
      {"ich past the end", 6, 2, "abcdef\x1b[1;5H\x1b[9@", "abcd", {0, 4}},
      {"dch", 6, 2, "abcdef\x1b[1;2H\x1b[2P", "adef", {0, 1}},
      {"dch past the end", 6, 2, "abcdef\x1b[1;2H\x1b[99P", "a", {0, 1}},
      {"il inside the region", 3, 5, "a\r\nb\r\nc\r\nd\r\ne\x1b[2;4r\x1b[3;1H\x1b[L", "a\nb\n\nc\ne", {2, 0}},
      {"dl inside the region", 3, 5, "a\r\nb\r\nc\r\nd\r\ne\x1b[2;4r\x1b[2;1H\x1b[2M", "a\nd\n\n\ne", {1, 0}},
      {"il outside the region does nothing", 3, 5, "a\r\nb\r\nc\r\nd\r\ne\x1b[2;3r\x1b[5;1H\x1b[L", "a\nb\nc\nd\ne", {4, 0}},
      {"su sd", 3, 4, "a\r\nb\r\nc\r\nd\x1b[S", "b\nc\nd", {3, 1}},
      {"sd", 3, 4, "a\r\nb\r\nc\r\nd\x1b[2T", "\n\na\nb", {3, 1}},
      {"ech runs on into the next row", 80, 3,
       std::string(80, 'x') + std::string(80, 'y') + "\x1b[1;76H\x1b[10X",
       std::string(75, 'x') + "\n     " + std::string(75, 'y'), {0, 75}},
      {"ech stops at the screen end", 4, 2, "abcdefgh\x1b[2;3H\x1b[99X", "abcd\nef", {1, 2}},
      {"decstbm homes the cursor", 5, 5, "\x1b[3;3H\x1b[2;4rX", "X", {0, 1}},
      {"decstbm with top after bottom is ignored", 5, 5, "\x1b[3;3H\x1b[5;3rX", "\n\n  X", {2, 3}},
      {"decstbm equal top and bottom is ignored", 5, 5, "\x1b[3;3H\x1b[2;2rX", "\n\n  X", {2, 3}},
      {"scroll region scrolls at its bottom", 3, 5, "a\r\nb\r\nc\r\nd\r\ne\x1b[2;3r\x1b[3;1H\nX", "a\nc\nX\nd\ne", {2, 1}},
      {"reverse index at the region top", 3, 4, "a\r\nb\r\nc\r\nd\x1b[2;4r\x1b[2;1H\x1bMX", "a\nX\nb\nc", {1, 1}},
      {"reverse index elsewhere moves up", 3, 4, "\x1b[3;1H\x1bMX", "\nX", {1, 1}},
      {"save and restore (esc 7 8)", 10, 3, "\x1b[2;5H\x1b" "7\x1b[HX\x1b" "8Y", "X\n    Y", {1, 5}},
      {"save and restore (csi s u)", 10, 3, "\x1b[2;5H\x1b[s\x1b[HX\x1b[uY", "X\n    Y", {1, 5}},
      {"esc hash 8 restores the cursor", 10, 3, "\x1b[2;5H\x1b" "7\x1b[H\x1b#8Y", "\n    Y", {1, 5}},
      {"ris keeps the region", 5, 4, "abc\x1b[2;3r\x1b" "c", "", {0, 0}},
      {"osc title is invisible", 10, 2, "\x1b]0;my title\x07" "ab", "ab", {0, 2}},
      {"osc ended by st", 10, 2, "\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\", "link", {0, 4}},
      {"dcs is invisible", 10, 2, "\x1bP+q544e\x1b\\ok", "ok", {0, 2}},
      {"utf-8 decodes and wide characters take two cells", 10, 2, "\xe4\xb8\xad\xf0\x9f\x98\x80x", "中😀x", {0, 5}},
      {"invalid utf-8 prints U+FFFD", 10, 2, "a\xff" "b", "a\xef\xbf\xbd" "b", {0, 3}},
      {"unknown csi finals do nothing", 10, 2, "a\x1b[5ib\x1b[?1$pc", "abc", {0, 3}},
      {"modes without ? do nothing", 10, 2, "a\x1b[1049hb", "ab", {0, 2}},
      {"charset designations print nothing", 10, 2, "\x1b(Ba\x1b)0b\x1b*Bc\x1b+Ad\x1b-Ae", "abcde", {0, 5}},
      {"a designation ending in c does not reset", 10, 2, "ab\x1b(cX", "abX", {0, 3}},
      {"a designation ending in 7 saves no cursor", 10, 3, "\x1b[2;5H\x1b(7\x1b[HX\x1b" "8Y", "Y", {0, 1}},
  };
  return kCases;
}

TEST(TerminalGridEscapeHandling, TableOfStreams) {
  for (const ScreenCase& c : screen_cases()) {
    Terminal t = terminal_new(c.cols, c.rows);
    terminal_feed(t, c.bytes);
    EXPECT_EQ(screen_text(t.grid), c.screen) << c.name;
    EXPECT_EQ((GridPos{t.grid.cursor_row, t.grid.cursor_col}), c.cursor) << c.name;
    // Scrolls, inserts and deletes move cells about but must leave the grid at its full size.
    EXPECT_EQ(t.grid.cell_count(), std::size_t{c.cols} * c.rows) << c.name;
  }
}

// Reads are cut anywhere: one byte at a time and every 7 bytes give the same screen.
TEST(TerminalGridEscapeHandling, ChunkingDoesNotChangeTheScreen) {
  for (const ScreenCase& c : screen_cases()) {
    // Size 1 splits every escape sequence and every multi-byte character at each inner byte, so
    // whatever is half read must live in the terminal between feeds. Sizes 2 and 7 mix split and
    // whole sequences in one stream.
    for (std::size_t chunk : {1u, 2u, 7u}) {
      Terminal t = terminal_new(c.cols, c.rows);
      for (std::size_t i = 0; i < c.bytes.size(); i += chunk) terminal_feed(t, c.bytes.substr(i, chunk));
      EXPECT_EQ(screen_text(t.grid), c.screen) << c.name << " chunk " << chunk;
      EXPECT_EQ((GridPos{t.grid.cursor_row, t.grid.cursor_col}), c.cursor) << c.name << " chunk " << chunk;
    }
  }
}

// A cursor report counts from 1: moving to row 3, column 10 puts the cursor at (2, 9) in the grid,
// and the reply is again 3;10. A query with an unknown number, or a device query with the ?
// marker, gets no reply, and two queries in one read are answered in order in one string.
TEST(TerminalGridEscapeHandling, Replies) {
  struct {
    const char* name;
    std::string bytes;
    std::string reply;
  } cases[] = {
      {"dsr 6 at (2, 9)", "\x1b[3;10H\x1b[6n", "\x1b[3;10R"},
      {"dsr 6 at home", "\x1b[6n", "\x1b[1;1R"},
      {"dsr 6 with a private marker", "\x1b[2;2H\x1b[?6n", "\x1b[2;2R"},
      {"dsr 5", "\x1b[5n", "\x1b[0n"},
      {"dsr other", "\x1b[7n", ""},
      {"da", "\x1b[c", "\x1b[?6c"},
      {"da 0", "\x1b[0c", "\x1b[?6c"},
      {"secondary da", "\x1b[>c", "\x1b[?6c"},
      {"da with ? marker", "\x1b[?c", ""},
      {"two queries in one read", "\x1b[c\x1b[5n", "\x1b[?6c\x1b[0n"},
  };
  for (auto& c : cases) {
    Terminal t = terminal_new(80, 24);
    // The replies come back as the return value of the feed that asked for them. If they stayed in
    // the grid, the plain "x" fed next would return them a second time.
    EXPECT_EQ(terminal_feed(t, c.bytes), c.reply) << c.name;
    EXPECT_TRUE(t.grid.replies.empty()) << c.name;
    EXPECT_EQ(terminal_feed(t, "x"), "") << c.name << ": replies are drained";
  }
}

// Each stream sets the pen and then prints one x, so the pen and the cell written with it are both
// checked. Direct colours take their parts as given: a red of 256 is shifted by 16 without a clamp
// and lands in bit 24, whereas a palette index of 300 is held to 255.
TEST(TerminalGridEscapeHandling, PenColoursFromSgr) {
  struct {
    const char* name;
    std::string sgr;
    // 0 is the default colour, and palette index n is stored as n + 1, so that index 0 differs
    // from the default: code 31 is index 1 and gives 2, code 97 is index 15 and gives 16. Direct
    // colours carry the top bit with red, green and blue below it, so 1, 2, 3 becomes 0x80010203.
    std::uint32_t fg, bg;
    bool bold;
    // Rows that leave this out expect inverse to be off.
    bool inverse = false;
  } cases[] = {
      {"standard", "\x1b[31;42m", 2, 3, false},
      {"bright", "\x1b[97;100m", 16, 9, false},
      {"bold then normal", "\x1b[1m\x1b[22;1;35m", 6, 0, true},
      {"default colours", "\x1b[31;41m\x1b[39;49m", 0, 0, false},
      {"reset", "\x1b[1;31;41m\x1b[0m", 0, 0, false},
      {"empty sgr resets", "\x1b[1;31;41m\x1b[m", 0, 0, false},
      {"256 colours", "\x1b[38;5;196;48;5;17m", 197, 18, false},
      {"256 clamps at 255", "\x1b[38;5;300m", 256, 0, false},
      {"256 missing index", "\x1b[38;5m", 1, 0, false},
      {"direct colour", "\x1b[38;2;255;128;0m", 0x80000000u | 0xFF8000u, 0, false},
      {"direct colour colon form", "\x1b[48:2:1:2:3m", 0, 0x80010203u, false},
      {"direct colour not clamped", "\x1b[38;2;256;0;0m", 0x80000000u | (256u << 16), 0, false},
      {"direct colour missing parts", "\x1b[38;2;1m", 0x80010000u, 0, false},
      {"38 then 7 is an ordinary code", "\x1b[38;7m", 0, 0, false, true},
      {"38 last is nothing", "\x1b[1;38m", 0, 0, true},
      {"38 then 1 applies bold", "\x1b[38;1m", 0, 0, true},
      {"ignored codes", "\x1b[2;3;4;5;8;9;21m", 0, 0, false},
      {"inverse", "\x1b[7m", 0, 0, false, true},
      {"inverse keeps the colours it swaps", "\x1b[31;44;7m", 2, 5, false, true},
      {"inverse off", "\x1b[7m\x1b[27m", 0, 0, false, false},
      {"reset ends inverse", "\x1b[7;1m\x1b[0m", 0, 0, false, false},
      {"empty sgr ends inverse", "\x1b[7m\x1b[m", 0, 0, false, false},
  };
  for (auto& c : cases) {
    Terminal t = terminal_new(10, 2);
    terminal_feed(t, c.sgr + "x");
    const Cell& cell = t.grid.at(0, 0);
    EXPECT_EQ(t.grid.pen_fg, c.fg) << c.name;
    EXPECT_EQ(t.grid.pen_bg, c.bg) << c.name;
    EXPECT_EQ(t.grid.bold, c.bold) << c.name;
    EXPECT_EQ(t.grid.inverse, c.inverse) << c.name;
    // The cell keeps its colours unswapped and only carries the inverse flag, so 31;44;7 stores 2
    // and 5 in their usual places. Whoever draws the cell has to do the swap.
    EXPECT_EQ(cell, (Cell{U'x', c.fg, c.bg, static_cast<std::uint8_t>(c.bold), static_cast<std::uint8_t>(c.inverse)}))
        << c.name;
  }
}

TEST(TerminalGridEscapeHandling, ErasesUseThePenBackgroundAndScrollsUseDefaultBlanks) {
  Terminal t = terminal_new(4, 3);
  // The letters are printed before the background changes, so b keeps background 0. The erase then
  // covers columns 2 and 3 with code 44, which is index 4 and is stored as 5.
  terminal_feed(t, "ab\x1b[44m\x1b[K");
  EXPECT_EQ(t.grid.at(0, 1), (Cell{U'b', 0, 0, 0}));
  EXPECT_EQ(t.grid.at(0, 2), erase_blank(5));
  EXPECT_EQ(t.grid.at(0, 3), erase_blank(5));
  // The pen background is still 5 here, yet the row that scrolls in at the bottom is a default
  // blank.
  terminal_feed(t, "\x1b[S");
  EXPECT_EQ(t.grid.at(2, 0), kDefaultBlank);
  // Inserting and deleting characters differ: the gap opened by an insert takes the pen
  // background, while the cell freed at the row's end by the delete below is a default blank.
  terminal_feed(t, "\x1b[1;1H\x1b[@");
  EXPECT_EQ(t.grid.at(0, 0), erase_blank(5));
  terminal_feed(t, "\x1b[P");
  EXPECT_EQ(t.grid.at(0, 3), kDefaultBlank);
  // The reset clears the screen with the old pen background and leaves the pen at the default.
  // Resetting the pen first would give default blanks instead.
  terminal_feed(t, "\x1b" "c");
  EXPECT_EQ(t.grid.at(1, 1), erase_blank(5));
  EXPECT_EQ(t.grid.pen_bg, 0u);
}

TEST(TerminalGridEscapeHandling, AlternateScreen) {
  Terminal t = terminal_new(10, 4);
  // The cursor is parked at (3, 2), away from the text, so that its return after leaving the
  // alternate screen can be told from a cursor left at home or after the text.
  terminal_feed(t, "primary\r\nrow 2\x1b[4;3H");
  terminal_feed(t, "\x1b[?1049h");
  EXPECT_TRUE(t.grid.alt_screen);
  EXPECT_EQ(screen_text(t.grid), "");
  EXPECT_EQ((GridPos{t.grid.cursor_row, t.grid.cursor_col}), (GridPos{0, 0}));
  terminal_feed(t, "alt one");
  terminal_feed(t, "\x1b[?1049h");  // a second enter keeps the first saved screen
  EXPECT_EQ(screen_text(t.grid), "");
  // Leaving must bring back the primary screen saved by the first enter. Had the second enter
  // saved again, "alt one" would show up here in place of the primary text.
  terminal_feed(t, "alt two\x1b[?1049l");
  EXPECT_FALSE(t.grid.alt_screen);
  EXPECT_FALSE(t.grid.saved_primary);
  EXPECT_EQ(screen_text(t.grid), "primary\nrow 2");
  EXPECT_EQ((GridPos{t.grid.cursor_row, t.grid.cursor_col}), (GridPos{3, 2}));
}

TEST(TerminalGridEscapeHandling, AlternateScreenModesAndLeavingWithoutSave) {
  for (const char* mode : {"47", "1047", "1049"}) {
    Terminal t = terminal_new(10, 3);
    // Whichever mode enters the alternate screen, "gone" must vanish with it and "keep" must come
    // back.
    terminal_feed(t, "keep\x1b[?" + std::string(mode) + "hgone\x1b[?" + mode + "l");
    EXPECT_EQ(screen_text(t.grid), "keep") << mode;
  }
  Terminal t = terminal_new(10, 3);
  // No screen was saved, so the leave has nothing to restore: the text stays and the cursor
  // remains at (1, 1), where the move put it.
  terminal_feed(t, "text\x1b[2;2H\x1b[?1049l");
  EXPECT_FALSE(t.grid.alt_screen);
  EXPECT_EQ(screen_text(t.grid), "text");
  EXPECT_EQ((GridPos{t.grid.cursor_row, t.grid.cursor_col}), (GridPos{1, 1}));
}

// The saved primary screen has to follow a resize made while the alternate one is shown. Going
// from 10 by 4 to 5 by 2 leaves 10 cells, and the long row is cut to "01234", not wrapped onto a
// second row.
TEST(TerminalGridEscapeHandling, AlternateScreenAcrossAResize) {
  Terminal t = terminal_new(10, 4);
  terminal_feed(t, "0123456789\r\nabc\x1b[?1049h");
  grid_resize(t.grid, 5, 2);
  terminal_feed(t, "\x1b[?1049l");
  EXPECT_EQ(t.grid.cell_count(), 10u);
  EXPECT_EQ(screen_text(t.grid), "01234\nabc");
}

TEST(TerminalGridEscapeHandling, DecModes) {
  Terminal t = terminal_new(10, 3);
  // One sequence can set several modes, so both flags must change from the single list 1;2004.
  terminal_feed(t, "\x1b[?1;2004h\x1b[?25l");
  EXPECT_TRUE(t.grid.app_cursor_keys);
  EXPECT_TRUE(t.grid.bracketed_paste);
  EXPECT_FALSE(t.grid.cursor_visible);
  terminal_feed(t, "\x1b[?1l\x1b[?2004;25;7;12l\x1b[?25h");
  EXPECT_FALSE(t.grid.app_cursor_keys);
  EXPECT_FALSE(t.grid.bracketed_paste);
  EXPECT_TRUE(t.grid.cursor_visible);
}

TEST(TerminalGridEscapeHandling, MouseReportModes) {
  struct Case {
    const char* stream;
    // Holds the number of the tracking mode in force, or 0 when no reports are wanted. The SGR
    // format is a separate flag, so turning off 1006 leaves 1000 tracking.
    std::uint16_t tracking;
    bool sgr;
  };
  const Case cases[] = {
      {"", 0, false},
      {"\x1b[?1000h", 1000, false},
      {"\x1b[?1002h\x1b[?1006h", 1002, true},
      {"\x1b[?1000;1006h\x1b[?1003h", 1003, true},  // the last one asked for wins
      {"\x1b[?1002h\x1b[?1000l", 0, false},          // resetting any of them stops reports
      {"\x1b[?1000;1006h\x1b[?1006l", 1000, false},
      {"\x1b[1000h", 0, false},  // not a private mode
  };
  for (const Case& c : cases) {
    Terminal t = terminal_new(10, 3);
    terminal_feed(t, c.stream);
    EXPECT_EQ(t.grid.mouse_tracking, c.tracking) << c.stream;
    EXPECT_EQ(t.grid.mouse_sgr, c.sgr) << c.stream;
  }
}

// The counter must move by the same amount for a run of text as for its characters one by one:
// "abc" adds three even though it arrives in one feed.
TEST(TerminalGridEscapeHandling, GenerationCountsEveryChange) {
  Terminal t = terminal_new(10, 3);
  terminal_feed(t, "abc");  // three prints
  EXPECT_EQ(t.grid.generation, 3u);
  terminal_feed(t, "\r\x07");  // two controls, even one that does nothing
  EXPECT_EQ(t.grid.generation, 5u);
  // Four sequences arrive here and the expected count rises by three, from 5 to 8.
  terminal_feed(t, "\x1b[31m\x1b[5z\x1b" "7\x1b]0;t\x07");  // csi, unknown csi, esc, osc
  EXPECT_EQ(t.grid.generation, 8u);
  // Two bytes, but one printed character, so the count rises by one.
  terminal_feed(t, "\xc3\xa9");
  EXPECT_EQ(t.grid.generation, 9u);
}

TEST(TerminalGridEscapeHandling, WrapPendingThenLineFeedKeepsTheRow) {
  Terminal t = terminal_new(4, 3);
  terminal_feed(t, "abcd");
  EXPECT_TRUE(t.grid.wrap_pending);
  // The line feed cancels the pending wrap and goes down one row in the same column. If the wrap
  // stayed pending, the next print would skip to yet another row.
  terminal_feed(t, "\n");
  EXPECT_FALSE(t.grid.wrap_pending);
  EXPECT_EQ((GridPos{t.grid.cursor_row, t.grid.cursor_col}), (GridPos{1, 3}));
  // The cursor is already on the last column, so the tab stays there, t fills that cell, and "ab"
  // wraps onto row 2.
  terminal_feed(t, "\ttab");  // HT leaves a pending wrap alone
  EXPECT_EQ(screen_text(t.grid), "abcd\n   t\nab");
}

}  // namespace
