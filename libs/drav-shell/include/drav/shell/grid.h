#pragma once
// The emulated screen of a terminal session: cells, cursor, scroll region, pen, modes
// and the replies owed to the console. No scrollback.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "drav/core/utf8.h"

namespace drav::shell {

// Colour codes: 0 default, 1..16 the sixteen ANSI colours, 17..256 palette index + 1,
// kDirectColour | r<<16 | g<<8 | b a direct colour.
inline constexpr std::uint32_t kDirectColour = 0x80000000u;

struct Cell {
  std::uint32_t ch = U' ';
  std::uint32_t fg = 0;
  std::uint32_t bg = 0;
  std::uint8_t bold = 0;
  std::uint8_t inverse = 0;  // SGR 7: painted with foreground and background swapped

  friend bool operator==(const Cell&, const Cell&) = default;
};

// The right half of a two-column character: `ch` 0, the character itself is in the cell to
// its left.
inline constexpr std::uint32_t kWideTail = 0;

inline constexpr Cell kDefaultBlank{};
inline constexpr Cell erase_blank(std::uint32_t pen_bg) { return Cell{U' ', 0, pen_bg, 0}; }

struct GridPos {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  friend bool operator==(const GridPos&, const GridPos&) = default;
};

class TerminalGrid {
 public:
  TerminalGrid(std::uint16_t cols, std::uint16_t rows);

  // Screen contents by position. Rows live in a ring: scrolling rotates row slots and
  // never moves cells.
  std::span<const Cell> row(std::uint32_t r) const {
    return {storage_.data() + static_cast<std::size_t>(row_map_[r]) * cols, cols};
  }
  // A row to write anywhere in.
  std::span<Cell> row_mut(std::uint32_t r) { return row_written(r, cols); }
  // A row whose writes reach no further than column `end`.
  std::span<Cell> row_written(std::uint32_t r, std::uint32_t end) {
    const std::uint32_t slot = row_map_[r];
    used_[slot] = used_[slot] < end ? end : used_[slot];
    return {storage_.data() + static_cast<std::size_t>(slot) * cols, cols};
  }
  // A row whose writes change only cells that are not default blanks (the halves of a wide
  // character).
  std::span<Cell> row_nonblank_mut(std::uint32_t r) {
    return {storage_.data() + static_cast<std::size_t>(row_map_[r]) * cols, cols};
  }
  const Cell& at(std::uint32_t r, std::uint32_t c) const { return row(r)[c]; }
  Cell& at_mut(std::uint32_t r, std::uint32_t c) { return row_mut(r)[c]; }
  std::size_t cell_count() const { return storage_.size(); }
  // A row-major copy of the screen.
  std::vector<Cell> cells() const;
  // Replaces the screen by a row-major vector, cut or padded with default blanks.
  void set_cells(std::vector<Cell> cells);
  // Every cell a default blank, rows in their first order; keeps the storage.
  void clear_cells();
  void fill_row(std::uint32_t r, std::uint32_t from, std::uint32_t to, const Cell& cell);
  // Moves rows [top, bottom] up (n > 0) or down (n < 0) as whole slots; the rows that
  // come free are filled with default blanks.
  void rotate_rows(std::uint32_t top, std::uint32_t bottom, long n);

  std::string replies;                        // bytes owed to the console (DA, DSR answers)
  std::optional<std::vector<Cell>> saved_primary;  // row-major, while the alternate screen shows
  GridPos saved_primary_cursor;
  std::uint32_t cols = 2;
  std::uint32_t rows = 2;
  std::uint32_t cursor_row = 0;
  std::uint32_t cursor_col = 0;
  std::uint64_t generation = 0;
  std::uint32_t scroll_top = 0;
  std::uint32_t scroll_bottom = 1;
  GridPos saved_cursor;  // not clamped until restored
  std::uint32_t pen_fg = 0;
  std::uint32_t pen_bg = 0;
  bool cursor_visible = true;
  bool alt_screen = false;
  bool app_cursor_keys = false;
  bool bracketed_paste = false;
  // Mouse reports the program asked for: 1000 (presses), 1002 (and drags), 1003 (all motion),
  // 0 for none; 1006 switches the report to the SGR form.
  std::uint16_t mouse_tracking = 0;
  bool mouse_sgr = false;
  bool bold = false;
  bool inverse = false;  // pen's SGR 7
  bool wrap_pending = false;
  // pen_fg, pen_bg, bold and inverse as one cell (character 0) for runs of text; whatever
  // changes the pen renews it.
  Cell pen{0, 0, 0, 0, 0};

 private:
  friend void grid_resize(TerminalGrid& grid, std::uint16_t cols, std::uint16_t rows);
  // rotate_rows(top, bottom, 1) on a valid region: a line feed at the bottom.
  void scroll_one(std::uint32_t top, std::uint32_t bottom);
  std::vector<Cell> storage_;           // rows x cols, in slot order
  std::vector<std::uint32_t> row_map_;  // screen row -> slot
  // Per slot: every cell from this column on is a default blank. A line feed then clears only
  // what the scrolled-out line wrote, not the whole width.
  std::vector<std::uint32_t> used_;
  std::vector<Cell> fill_cache_;        // a row of fill_cache_cell_, for fast fills
  Cell fill_cache_cell_;
};

void grid_resize(TerminalGrid& grid, std::uint16_t cols, std::uint16_t rows);
void line_feed(TerminalGrid& grid);
void scroll_up_region(TerminalGrid& grid, std::uint32_t n);
void scroll_down_region(TerminalGrid& grid, std::uint32_t n);

// Each row's characters with trailing spaces removed, for rows [from, to).
std::vector<std::string> row_texts(const TerminalGrid& grid, std::uint32_t from, std::uint32_t to);
// All rows joined by "\n", trailing empty rows dropped.
std::string screen_text(const TerminalGrid& grid);

using core::append_utf8;

}  // namespace drav::shell
