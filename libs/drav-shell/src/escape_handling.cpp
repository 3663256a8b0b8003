// How the parser's callbacks change the grid.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>


#include <utf8proc.h>

#include "drav/shell/terminal.h"
#include "cell_simd.h"
#include "escape_parser_impl.h"

namespace drav::shell {
namespace {

// Saves the primary screen and its cursor only while no save is held. A second enter without a
// leave would otherwise store the alternate screen's cells over the primary's. The clear and the
// move home happen each time.
void enter_alt_screen(TerminalGrid& g) {
  if (!g.saved_primary) {
    g.saved_primary = g.cells();
    g.saved_primary_cursor = {g.cursor_row, g.cursor_col};
  }
  g.clear_cells();
  g.alt_screen = true;
  g.cursor_row = 0;
  g.cursor_col = 0;
}

void leave_alt_screen(TerminalGrid& g) {
  if (g.saved_primary) {
    // Moved out and reset first, so the next enter_alt_screen finds no save and takes a fresh one.
    // The cursor is then clamped, as the saved position may lie outside the present size.
    std::vector<Cell> saved = std::move(*g.saved_primary);
    g.saved_primary.reset();
    g.set_cells(std::move(saved));
    g.cursor_row = std::min(g.saved_primary_cursor.row, g.rows - 1);
    g.cursor_col = std::min(g.saved_primary_cursor.col, g.cols - 1);
  }
  g.alt_screen = false;
}

// Called by csi_other once per parameter of a '?' sequence. The three alternate-screen modes act
// alike here, and unknown modes are ignored.
void set_mode(TerminalGrid& g, std::uint16_t mode, bool on) {
  switch (mode) {
    case 1: g.app_cursor_keys = on; break;
    case 25: g.cursor_visible = on; break;
    case 47:
    case 1047:
    case 1049:
      if (on) {
        enter_alt_screen(g);
      } else {
        leave_alt_screen(g);
      }
      break;
    case 2004: g.bracketed_paste = on; break;
    case 1000:
    case 1002:
    case 1003:
      g.mouse_tracking = on ? mode : 0;  // as xterm: resetting any of them stops the reports
      break;
    case 1006: g.mouse_sgr = on; break;
    default: break;
  }
}

inline void split_wide(std::span<Cell> row, std::uint32_t from, std::uint32_t to);

// Erase blanks over screen indices [from, to), in screen order across rows.
void erase_range(TerminalGrid& g, std::size_t from, std::size_t to) {
  const Cell blank = erase_blank(g.pen_bg);
  // With the end cut to the screen and empty ranges gone, the row numbers computed below exist.
  to = std::min(to, static_cast<std::size_t>(g.cols) * g.rows);
  if (from >= to) return;
  // Only the two ends can cut a character; rows in between go whole.
  split_wide(g.row_nonblank_mut(static_cast<std::uint32_t>(from / g.cols)), static_cast<std::uint32_t>(from % g.cols), g.cols);
  // An end on a row boundary cuts no character, and its row may not exist: on 80x24, to = 1920
  // would give row 24.
  if (to % g.cols != 0) split_wide(g.row_nonblank_mut(static_cast<std::uint32_t>(to / g.cols)), 0, static_cast<std::uint32_t>(to % g.cols));
  while (from < to) {
    auto r = static_cast<std::uint32_t>(from / g.cols);
    auto c = static_cast<std::uint32_t>(from % g.cols);
    // With 80 columns, the range 70 to 250 is filled in pieces of 10, 80, 80 and 10 cells.
    std::size_t take = std::min<std::size_t>(g.cols - c, to - from);
    g.fill_row(r, c, c + static_cast<std::uint32_t>(take), blank);
    from += take;
  }
}

// Rebuilds the cell that print_ascii_on stamps for each character, so it must follow every change
// to the pen's colours or attributes. The character slot stays 0 because the SSE2 writer ORs the
// character into it.
void sync_pen(TerminalGrid& g) {
  g.pen = Cell{0, g.pen_fg, g.pen_bg, static_cast<std::uint8_t>(g.bold ? 1 : 0),
               static_cast<std::uint8_t>(g.inverse ? 1 : 0)};
}

[[gnu::always_inline]] inline void apply_sgr(TerminalGrid& g, std::span<const std::uint16_t> flat) {
  static constexpr std::uint16_t kReset[1] = {0};
  // A sequence without parameters, "\x1b[m", acts as code 0.
  if (flat.empty()) flat = kReset;
  const std::size_t n = flat.size();
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint16_t code = flat[k];
    switch (code) {
      case 0:
        g.pen_fg = 0;
        g.pen_bg = 0;
        g.bold = false;
        g.inverse = false;
        break;
      case 1: g.bold = true; break;
      case 22: g.bold = false; break;
      case 7: g.inverse = true; break;
      case 27: g.inverse = false; break;
      case 30: case 31: case 32: case 33: case 34: case 35: case 36: case 37:
        // Colour 0 means the default, so palette entries are stored one higher: 31 gives 2, the
        // same value as 38;5;1. The bright codes follow on, 90 giving 9.
        g.pen_fg = code - 29u;
        break;
      case 90: case 91: case 92: case 93: case 94: case 95: case 96: case 97:
        g.pen_fg = code - 81u;
        break;
      case 40: case 41: case 42: case 43: case 44: case 45: case 46: case 47:
        g.pen_bg = code - 39u;
        break;
      case 100: case 101: case 102: case 103: case 104: case 105: case 106: case 107:
        g.pen_bg = code - 91u;
        break;
      case 39: g.pen_fg = 0; break;
      case 49: g.pen_bg = 0; break;
      case 38:
      case 48: {
        // A lone 38 or 48 at the end of the list changes nothing.
        if (k + 1 >= n) break;
        std::uint32_t* target = code == 38 ? &g.pen_fg : &g.pen_bg;
        // Entries missing from a cut-off list read as 0, so 38;5 alone picks palette entry 0,
        // stored as 1.
        auto entry = [&](std::size_t i) -> std::uint32_t { return i < n ? flat[i] : 0u; };
        if (flat[k + 1] == 5) {
          *target = std::min<std::uint32_t>(entry(k + 2), 255) + 1;
          // Skips the 5 and the index; the loop's own step then moves past them. In 38;5;196;1 the
          // next code read is the final 1, which sets bold.
          k += 2;
        } else if (flat[k + 1] == 2) {
          // Direct colours keep the 16-bit values as given.
          *target = kDirectColour | (entry(k + 2) << 16) | (entry(k + 3) << 8) | entry(k + 4);
          k += 4;
        }
        // Anything else: entry k + 1 is read as an ordinary code next.
        break;
      }
      default: break;
    }
  }
  sync_pen(g);
}

// Cells [from, to) are about to be written: a two-column character with only one half among
// them loses the other half, which would otherwise show a stale character or half of one.
[[gnu::always_inline]] inline void split_wide(std::span<Cell> row, std::uint32_t from, std::uint32_t to) {
  // Only the character becomes a space; the cell keeps its colours. This must run before the cells
  // are overwritten, since it finds the cut by the kWideTail marks still in the row.
  if (from > 0 && from < row.size() && row[from].ch == kWideTail) row[from - 1].ch = U' ';
  if (to < row.size() && row[to].ch == kWideTail) row[to].ch = U' ';
}

void append_decimal(std::string& out, std::uint32_t v) {
  // A 32-bit value has at most ten digits, so the conversion cannot run out of room.
  char buf[16];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}


// Prints one character at the cursor, wrapping first if the previous one filled the row. In a grid
// of one column a wide character is written as a narrow one, as its second half would have no
// cell.
void print_on(TerminalGrid& g, char32_t ch) {
  // Programs place what follows an East Asian wide character two columns on (wcwidth), so
  // the grid must too, or the rest of the line drifts left under them.
  const bool wide = g.cols >= 2 && utf8proc_charwidth(utf8proc_int32_t(ch)) == 2;
  // The wrap waits for the next printed character. A line that exactly fills the row and is
  // followed by a newline thus moves down once, not twice.
  if (g.wrap_pending) {
    g.wrap_pending = false;
    g.cursor_col = 0;
    line_feed(g);
  }
  if (wide && g.cursor_col + 1 >= g.cols) {
    // Only the last column is left: the character goes to the start of the next line.
    g.cursor_col = 0;
    line_feed(g);
  }
  const std::uint32_t span = wide ? 2 : 1;
  // Fetched after the line feeds above, so it is the row the cursor is on now.
  std::span<Cell> row = g.row_written(g.cursor_row, g.cursor_col + span);
  split_wide(row, g.cursor_col, g.cursor_col + span);
  Cell cell{static_cast<std::uint32_t>(ch), g.pen_fg, g.pen_bg, static_cast<std::uint8_t>(g.bold ? 1 : 0),
            static_cast<std::uint8_t>(g.inverse ? 1 : 0)};
  row[g.cursor_col] = cell;
  if (wide) {
    // The second half carries the same colours and a marker in place of a character; split_wide
    // and the insert and delete cases recognise a wide character by it.
    cell.ch = kWideTail;
    row[g.cursor_col + 1] = cell;
  }
  // With 80 columns, a wide character at column 78 ends at 80, so the cursor rests on column 79
  // with the wrap pending.
  if (g.cursor_col + span < g.cols) {
    g.cursor_col += span;
  } else {
    g.cursor_col = g.cols - 1;
    g.wrap_pending = true;
  }
  ++g.generation;
}



// Runs mostly end inside the row (words between colour changes, lines shorter than the
// screen): those take one write and no wrap bookkeeping.
[[gnu::always_inline]] inline void print_ascii_on(TerminalGrid& g, std::string_view run) {
  const unsigned char* src = reinterpret_cast<const unsigned char*>(run.data());
  std::size_t left = run.size();
  // One step per character, the same total as print_on would give.
  g.generation += left;
  const Cell& pen_cell = g.pen;
#if defined(__SSE2__)
  // Captures src by reference, so the loop below advances what the next write reads.
  auto write = [&](Cell* out, std::size_t count) { cell_simd::write_ascii(out, src, count, pen_cell); };
#else
  auto write = [&](Cell* out, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
      out[k] = pen_cell;
      out[k].ch = src[k];
    }
  };
#endif
  // Strictly less, so row[end] is still a cell of the row and no wrap becomes pending. From column
  // 70 of 80, nine characters end at 79 and pass; ten fill the row and take the loop.
  if (!g.wrap_pending && left < g.cols - g.cursor_col) {
    const std::uint32_t col = g.cursor_col;
    const std::uint32_t end = col + static_cast<std::uint32_t>(left);
    Cell* row = g.row_written(g.cursor_row, end).data();
    // As split_wide, knowing both ends lie inside the row.
    if (row[col].ch == kWideTail && col > 0) row[col - 1].ch = U' ';
    if (row[end].ch == kWideTail) row[end].ch = U' ';
    write(row + col, left);
    g.cursor_col = end;
    return;
  }
  // From column 70 of 80, a run of 100 is written as 10, 80 and 10 characters, with a line feed
  // before the second and the third piece.
  while (left > 0) {
    if (g.wrap_pending) {
      g.wrap_pending = false;
      g.cursor_col = 0;
      line_feed(g);
    }
    const std::uint32_t col = g.cursor_col;
    const std::size_t room = g.cols - col;
    const std::size_t take = std::min(room, left);
    const std::span<Cell> row = g.row_written(g.cursor_row, col + static_cast<std::uint32_t>(take));
    split_wide(row, col, col + static_cast<std::uint32_t>(take));
    write(row.data() + col, take);
    src += take;
    left -= take;
    if (take == room) {
      g.cursor_col = g.cols - 1;
      g.wrap_pending = true;
    } else {
      g.cursor_col = col + static_cast<std::uint32_t>(take);
    }
  }
}

[[gnu::always_inline]] inline void execute_on(TerminalGrid& g, std::uint8_t control) {
  switch (control) {
    case 0x08:
      // Stops at the first column and does not return to the row above.
      if (g.cursor_col > 0) --g.cursor_col;
      g.wrap_pending = false;
      break;
    case 0x09:
      // Tab stops lie every eight columns: 3 goes to 8, 8 goes to 16, and 75 in an 80-column grid
      // stops at 79.
      g.cursor_col = std::min(g.cols - 1, (g.cursor_col / 8 + 1) * 8);
      break;
    case 0x0A:
    case 0x0B:
    case 0x0C:
      g.wrap_pending = false;
      line_feed(g);
      break;
    case 0x0D:
      g.wrap_pending = false;
      g.cursor_col = 0;
      break;
    default:
      break;
  }
  ++g.generation;
}

// Every CSI sequence but SGR.
[[gnu::noinline]] void csi_other(TerminalGrid& g, const CsiParams& params, std::string_view intermediates,
                                 char final) {
  // Drops a pending wrap before any sequence acts, so a character printed afterwards goes to the
  // cursor's cell instead of a new line.
  g.wrap_pending = false;
  const std::uint32_t p0 = params.first(0);
  const std::uint32_t p1 = params.first(1);
  // The count form of the first parameter, where 0 means 1. J, K and n read p0 itself, because 0
  // is a case of its own there.
  const std::uint32_t n = std::max<std::uint32_t>(p0, 1);
  const char marker = intermediates.empty() ? '\0' : intermediates.front();
  const std::size_t idx = static_cast<std::size_t>(g.cursor_row) * g.cols + g.cursor_col;
  const std::size_t screen_end = static_cast<std::size_t>(g.cols) * g.rows;

  switch (final) {
    case '@': {
      auto rw = g.row_mut(g.cursor_row);
      std::uint32_t from = g.cursor_col;
      std::uint32_t shift = std::min(n, g.cols - from);
      // A character cut by the insert point, or left at the edge without its pushed-off right
      // half, goes whole.
      const bool cut_at_cursor = from > 0 && rw[from].ch == kWideTail;
      // The first cell pushed off is a right half, so its left half will land in the last column.
      // Inserting 2 of 80 columns, a right half at 78 has its left half moved from 77 to 79. Both
      // tests must precede the move, which shifts the cells they look at.
      const bool cut_at_edge = shift < g.cols - from && rw[g.cols - shift].ch == kWideTail;
      // Source and destination overlap with the destination further right, so the copy runs from
      // the end.
      std::move_backward(rw.begin() + from, rw.end() - shift, rw.end());
      std::fill(rw.begin() + from, rw.begin() + from + shift, erase_blank(g.pen_bg));
      if (cut_at_cursor) {
        rw[from - 1].ch = U' ';
        if (from + shift < g.cols) rw[from + shift].ch = U' ';
      }
      if (cut_at_edge) rw[g.cols - 1].ch = U' ';
      break;
    }
    case 'A':
      // The values are unsigned, so the test keeps the subtraction from wrapping round to a huge
      // row.
      g.cursor_row = g.cursor_row >= n ? g.cursor_row - n : 0;
      break;
    case 'B':
    case 'e':
      g.cursor_row = static_cast<std::uint32_t>(std::min<std::uint64_t>(g.rows - 1, std::uint64_t{g.cursor_row} + n));
      break;
    case 'C':
    case 'a':
      g.cursor_col = static_cast<std::uint32_t>(std::min<std::uint64_t>(g.cols - 1, std::uint64_t{g.cursor_col} + n));
      break;
    case 'D':
      g.cursor_col = g.cursor_col >= n ? g.cursor_col - n : 0;
      break;
    case 'E':
      g.cursor_col = 0;
      g.cursor_row = static_cast<std::uint32_t>(std::min<std::uint64_t>(g.rows - 1, std::uint64_t{g.cursor_row} + n));
      break;
    case 'F':
      g.cursor_col = 0;
      g.cursor_row = g.cursor_row >= n ? g.cursor_row - n : 0;
      break;
    case 'G':
    case '`':
      g.cursor_col = std::min(g.cols - 1, n - 1);
      break;
    case 'H':
    case 'f':
      // Parameters count from 1 and the grid from 0: "\x1b[5;10H" goes to row 4, column 9, and
      // "\x1b[H" to the top left.
      g.cursor_row = std::min(g.rows - 1, std::max<std::uint32_t>(p0, 1) - 1);
      g.cursor_col = std::min(g.cols - 1, std::max<std::uint32_t>(p1, 1) - 1);
      break;
    case 'J':
      if (p0 == 0) {
        erase_range(g, idx, screen_end);
      } else if (p0 == 1) {
        // The range's end is exclusive, so the one added erases the cursor's own cell too.
        erase_range(g, 0, idx + 1);
      } else {
        erase_range(g, 0, screen_end);
      }
      break;
    case 'K':
      if (p0 == 0) {
        // The halves must be split before the fill removes the marks that show them. Erasing the
        // whole row cuts no character and needs no split.
        split_wide(g.row_nonblank_mut(g.cursor_row), g.cursor_col, g.cols);
        g.fill_row(g.cursor_row, g.cursor_col, g.cols, erase_blank(g.pen_bg));
      } else if (p0 == 1) {
        split_wide(g.row_nonblank_mut(g.cursor_row), 0, g.cursor_col + 1);
        g.fill_row(g.cursor_row, 0, g.cursor_col + 1, erase_blank(g.pen_bg));
      } else {
        g.fill_row(g.cursor_row, 0, g.cols, erase_blank(g.pen_bg));
      }
      break;
    case 'L':
    case 'M':
      // Inserting or deleting lines has no effect while the cursor is outside the scroll region.
      if (g.scroll_top <= g.cursor_row && g.cursor_row <= g.scroll_bottom) {
        const std::uint32_t top = g.scroll_top;
        // Borrows the region scroll by moving its top to the cursor's row for one call. With a
        // region of rows 0 to 23 and the cursor on 5, rows 5 to 23 scroll and those above stay.
        g.scroll_top = g.cursor_row;
        if (final == 'L') {
          scroll_down_region(g, n);
        } else {
          scroll_up_region(g, n);
        }
        g.scroll_top = top;
      }
      break;
    case 'P': {
      auto rw = g.row_mut(g.cursor_row);
      std::uint32_t from = g.cursor_col;
      std::uint32_t shift = std::min(n, g.cols - from);
      // A character whose one half is deleted goes whole.
      const bool head_kept = from > 0 && rw[from].ch == kWideTail;
      // Tested before the move; afterwards that right half sits at the cursor, where it becomes a
      // space. Deleting one cell at the left half of a wide character is such a case.
      const bool tail_kept = from + shift < g.cols && rw[from + shift].ch == kWideTail;
      std::move(rw.begin() + from + shift, rw.end(), rw.begin() + from);
      std::fill(rw.end() - shift, rw.end(), kDefaultBlank);
      if (head_kept) rw[from - 1].ch = U' ';
      if (tail_kept) rw[from].ch = U' ';
      break;
    }
    case 'S':
      scroll_up_region(g, n);
      break;
    case 'T':
      scroll_down_region(g, n);
      break;
    case 'X':
      erase_range(g, idx, idx + n);
      break;
    case 'c':
      // Replies collect in the grid until terminal_feed returns them. A '?' sequence gets none, so
      // this answer, if echoed back, does not cause another.
      if (marker != '?') g.replies.append("\x1b[?6c");
      break;
    case 'd':
      g.cursor_row = std::min(g.rows - 1, n - 1);
      break;
    case 'h':
    case 'l':
      // Without the '?' marker the sequence changes no mode. One sequence may carry several, as
      // "\x1b[?1000;1006h" does.
      if (marker == '?') {
        for (std::size_t i = 0; i < params.size(); ++i) set_mode(g, params.first(i), final == 'h');
      }
      break;
    case 'n':
      if (p0 == 5) {
        g.replies.append("\x1b[0n");
      } else if (p0 == 6) {
        g.replies.append("\x1b[");
        // Reported counting from 1: row 4, column 9 gives "\x1b[5;10R".
        append_decimal(g.replies, g.cursor_row + 1);
        g.replies.push_back(';');
        append_decimal(g.replies, g.cursor_col + 1);
        g.replies.push_back('R');
      }
      break;
    case 'r': {
      const std::uint32_t top = std::max<std::uint32_t>(p0, 1) - 1;
      const std::uint32_t bottom = p1 != 0 ? std::min(g.rows - 1, p1 - 1) : g.rows - 1;
      // A region needs at least two rows; otherwise the margins and the cursor stay as they were.
      // "\x1b[r" selects the whole screen.
      if (top < bottom) {
        g.scroll_top = top;
        g.scroll_bottom = bottom;
        g.cursor_row = 0;
        g.cursor_col = 0;
      }
      break;
    }
    case 's':
      g.saved_cursor = {g.cursor_row, g.cursor_col};
      break;
    case 'u':
      g.cursor_row = std::min(g.saved_cursor.row, g.rows - 1);
      g.cursor_col = std::min(g.saved_cursor.col, g.cols - 1);
      break;
    default:
      break;
  }
  ++g.generation;
}

void esc_on(TerminalGrid& g, std::string_view intermediates, char final) {
  // Character-set designations (ESC ( B, ESC ) 0, ...): one charset is all there is, and
  // their final byte must not act as ESC 7, ESC 8 or ESC c.
  if (!intermediates.empty() && intermediates.front() >= '(' && intermediates.front() <= '/') final = '\0';
  switch (final) {
    case '7':
      g.saved_cursor = {g.cursor_row, g.cursor_col};
      break;
    case '8':
      g.cursor_row = std::min(g.saved_cursor.row, g.rows - 1);
      g.cursor_col = std::min(g.saved_cursor.col, g.cols - 1);
      break;
    case 'M':
      // At the top margin the region scrolls down instead of the cursor moving up. On row 0
      // outside the region nothing happens.
      if (g.cursor_row == g.scroll_top) {
        scroll_down_region(g, 1);
      } else if (g.cursor_row > 0) {
        --g.cursor_row;
      }
      break;
    case 'c':
      erase_range(g, 0, static_cast<std::size_t>(g.cols) * g.rows);
      g.pen_fg = 0;
      g.pen_bg = 0;
      g.bold = false;
      g.inverse = false;
      // The fields were set directly, so without this print_ascii_on would go on writing in the
      // old pen.
      sync_pen(g);
      g.cursor_row = 0;
      g.cursor_col = 0;
      break;
    default:
      break;
  }
  ++g.generation;
}

[[gnu::always_inline]] inline void csi_on(TerminalGrid& g, const CsiParams& params, std::string_view intermediates,
                                          char final) {
  if (final == 'm') {
    // Colours are most of what programs send: no intermediates matter and nothing else changes.
    g.wrap_pending = false;
    apply_sgr(g, params.flat());
    ++g.generation;
    return;
  }
  csi_other(g, params, intermediates, final);
}

// The feed's own handler: the same actions as GridPerformer, inlined into the parser's loop.
class FastGrid {
 public:
  explicit FastGrid(TerminalGrid& grid) : g_(grid) {}
  void print(char32_t ch) { print_on(g_, ch); }
  void print_ascii(std::string_view run) { print_ascii_on(g_, run); }
  void execute(std::uint8_t control) { execute_on(g_, control); }
  // "\r\n": what execute('\r') then execute('\n') do.
  void line_end() {
    g_.wrap_pending = false;
    g_.cursor_col = 0;
    line_feed(g_);
    // Two controls count as two changes, keeping generation equal to that of the separate calls.
    g_.generation += 2;
  }
  void csi_dispatch(const CsiParams& params, std::string_view intermediates, char final) {
    csi_on(g_, params, intermediates, final);
  }
  void esc_dispatch(std::string_view intermediates, char final) { esc_on(g_, intermediates, final); }
  // The parser calls this at the end of an OSC string; such strings do not change the grid.
  void osc_dispatch() {}

 private:
  TerminalGrid& g_;
};

}  // namespace

// These share the functions FastGrid uses, so a change to an action reaches both handlers.
void GridPerformer::print(char32_t ch) { print_on(grid_, ch); }
void GridPerformer::print_ascii(std::string_view run) { print_ascii_on(grid_, run); }
void GridPerformer::execute(std::uint8_t control) { execute_on(grid_, control); }
void GridPerformer::csi_dispatch(const CsiParams& params, std::string_view intermediates, char final) {
  csi_on(grid_, params, intermediates, final);
}
void GridPerformer::esc_dispatch(std::string_view intermediates, char final) { esc_on(grid_, intermediates, final); }

Terminal terminal_new(std::uint16_t cols, std::uint16_t rows) { return Terminal(cols, rows); }

// Feeds bytes to the grid and returns the answers they called for. The parser keeps its state in
// the terminal, so a sequence or a UTF-8 character may be split between two calls.
std::string terminal_feed(Terminal& terminal, std::string_view bytes) {
  FastGrid performer(terminal.grid);
  terminal.parser.feed_with(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), performer);
  std::string replies;
  // The swap leaves the grid's buffer empty, so each reply is returned once.
  replies.swap(terminal.grid.replies);
  return replies;
}

}  // namespace drav::shell
