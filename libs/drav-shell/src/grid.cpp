/*
 * Keeps a terminal screen as one flat cell array whose rows are reached through a map from screen
 * row to storage slot, so scrolling moves map entries instead of cells. Each slot also has a used
 * length, and cells from there to the row's end are taken to be default blanks, which lets erasing
 * and scrolling skip them. Scrolling goes through rotate_rows, which blanks the rows it brings in.
 * Resizing and whole-screen loads lay the cells out in screen order again and reset the map.
 */
#include "drav/shell/grid.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "cell_simd.h"

namespace drav::shell {

// Sizes below 2 are raised to 2, so rows - 1 and cols - 1 cannot wrap. The scroll bounds are
// inclusive row indexes.
TerminalGrid::TerminalGrid(std::uint16_t c, std::uint16_t r)
    : cols(std::max<std::uint32_t>(c, 2)), rows(std::max<std::uint32_t>(r, 2)) {
  storage_.assign(static_cast<std::size_t>(cols) * rows, kDefaultBlank);
  row_map_.resize(rows);
  std::iota(row_map_.begin(), row_map_.end(), 0u);
  used_.assign(rows, 0);
  scroll_top = 0;
  scroll_bottom = rows - 1;
}

// Copies rows in screen order, whatever order their slots have after scrolling, which is the
// layout set_cells takes back.
std::vector<Cell> TerminalGrid::cells() const {
  std::vector<Cell> out;
  out.reserve(storage_.size());
  for (std::uint32_t r = 0; r < rows; ++r) {
    auto rw = row(r);
    out.insert(out.end(), rw.begin(), rw.end());
  }
  return out;
}

void TerminalGrid::set_cells(std::vector<Cell> cells) {
  // Short input is padded with blanks and long input is cut, so the storage matches cols * rows
  // exactly.
  cells.resize(static_cast<std::size_t>(cols) * rows, kDefaultBlank);
  storage_ = std::move(cells);
  std::iota(row_map_.begin(), row_map_.end(), 0u);
  used_.assign(rows, 0);
  for (std::uint32_t r = 0; r < rows; ++r) {
    const Cell* rw = storage_.data() + static_cast<std::size_t>(r) * cols;
    // Scans back from the right edge: an 80-column row with text in its first 5 cells gets a used
    // length of 5.
    std::uint32_t end = cols;
    while (end > 0 && rw[end - 1] == kDefaultBlank) --end;
    used_[r] = end;
  }
}

void TerminalGrid::clear_cells() {
  std::iota(row_map_.begin(), row_map_.end(), 0u);
  for (std::uint32_t r = 0; r < rows; ++r) fill_row(r, 0, cols, kDefaultBlank);
}

void TerminalGrid::fill_row(std::uint32_t r, std::uint32_t from, std::uint32_t to, const Cell& cell) {
  if (r >= rows) return;
  to = std::min(to, cols);
  if (from >= to) return;
  // The used length belongs to the slot, not the screen row, so it stays right when the map is
  // rotated.
  std::uint32_t& used = used_[row_map_[r]];
  if (cell == kDefaultBlank) {
    // Only what is not blank already needs writing.
    if (from >= used) return;
    // With used at 10, blanking 4 to 80 writes only cells 4 to 9 and lowers used to 4. Blanking 2
    // to 5 leaves used at 10, because cells past the erased span may still hold text.
    const std::uint32_t end = std::min(to, used);
    if (to >= used) used = from;
    to = end;
  } else {
    used = std::max(used, to);
  }
  Cell* out = row_nonblank_mut(r).data() + from;
  const std::size_t count = to - from;
#if defined(__SSE2__)
  cell_simd::fill(out, count, cell);
  return;
#else
  // Whole rows of one cell repeat (scrolled-in blanks): those come from a cached run.
  if (fill_cache_.size() == cols && fill_cache_cell_ == cell) {
    // The cached run is one full row wide, so it covers any count here; comparing its size with
    // cols rejects a run kept from another width.
    std::memcpy(out, fill_cache_.data(), count * sizeof(Cell));
    return;
  }
  for (std::size_t c = 0; c < count; ++c) out[c] = cell;
#endif
  if (count == cols) {
    fill_cache_.assign(out, out + count);
    fill_cache_cell_ = cell;
  }
}

// The common case, one slot moved round: kept apart from rotate_rows so a line feed pays
// for nothing else.
void TerminalGrid::scroll_one(std::uint32_t top, std::uint32_t bottom) {
  // Has no bounds check of its own and relies on rotate_rows having checked that top <= bottom <
  // rows.
  std::uint32_t* map = row_map_.data();
  const std::uint32_t slot = map[top];
  // With top 1 and bottom 4, map 0 1 2 3 4 becomes 0 2 3 4 1: the old top slot is reused as the
  // new bottom row. The ranges overlap, hence memmove.
  std::memmove(map + top, map + top + 1, static_cast<std::size_t>(bottom - top) * sizeof(std::uint32_t));
  map[bottom] = slot;
  if (used_[slot] > 0) cell_simd::fill(storage_.data() + static_cast<std::size_t>(slot) * cols, used_[slot], kDefaultBlank);
  used_[slot] = 0;
}

void TerminalGrid::rotate_rows(std::uint32_t top, std::uint32_t bottom, long n) {
  if (bottom < top || bottom >= rows || n == 0) return;
  const long height = static_cast<long>(bottom - top) + 1;
  auto first = row_map_.begin() + top;
  auto last = row_map_.begin() + bottom + 1;
  if (n == 1) {
    scroll_one(top, bottom);
  } else if (n > 0) {
    // Scrolling by more than the region's height just blanks the whole region.
    n = std::min(n, height);
    // With top 1, bottom 4 and n 2, map 0 1 2 3 4 becomes 0 3 4 1 2, and rows 3 and 4 are then
    // blanked.
    std::rotate(first, first + n, last);
    for (std::uint32_t r = bottom + 1 - static_cast<std::uint32_t>(n); r <= bottom; ++r)
      fill_row(r, 0, cols, kDefaultBlank);
  } else {
    long m = std::min(-n, height);
    std::rotate(first, last - m, last);
    for (std::uint32_t r = top; r < top + static_cast<std::uint32_t>(m); ++r) fill_row(r, 0, cols, kDefaultBlank);
  }
}

namespace {

// Lays a row-major screen of width old_cols into a new cols x rows vector (no reflow).
std::vector<Cell> relay_cells(const std::vector<Cell>& src, std::size_t old_cols, std::size_t old_rows,
                              std::uint32_t cols, std::uint32_t rows) {
  std::vector<Cell> out(static_cast<std::size_t>(cols) * rows, kDefaultBlank);
  if (old_cols == 0) return out;
  std::size_t copy_rows = std::min<std::size_t>(old_rows, rows);
  std::size_t copy_cols = std::min<std::size_t>(old_cols, cols);
  for (std::size_t r = 0; r < copy_rows; ++r) {
    for (std::size_t c = 0; c < copy_cols; ++c) {
      std::size_t from = r * old_cols + c;
      // A source shorter than its stated size leaves the remaining cells blank.
      if (from >= src.size()) break;
      out[r * cols + c] = src[from];
    }
  }
  return out;
}

}  // namespace

void grid_resize(TerminalGrid& grid, std::uint16_t c, std::uint16_t r) {
  const std::uint32_t cols = std::max<std::uint32_t>(c, 2);
  const std::uint32_t rows = std::max<std::uint32_t>(r, 2);
  // An unchanged size keeps the scroll region and the generation as they are.
  if (cols == grid.cols && rows == grid.rows) return;
  const std::uint32_t old_cols = grid.cols;
  const std::uint32_t old_rows = grid.rows;

  // Must run before cols and rows change, since cells() walks the grid by its current size.
  std::vector<Cell> screen = relay_cells(grid.cells(), old_cols, old_rows, cols, rows);

  if (grid.saved_primary) {
    std::vector<Cell>& saved = *grid.saved_primary;
    std::size_t width = old_cols;
    if (saved.size() != static_cast<std::size_t>(old_cols) * old_rows)
      width = saved.size() / std::max<std::uint32_t>(old_rows, 1);
    // The saved screen is cropped or padded like the live one, so both have the new size when it
    // is restored.
    saved = relay_cells(saved, width, old_rows, cols, rows);
    grid.saved_primary_cursor.row = std::min(grid.saved_primary_cursor.row, rows - 1);
    grid.saved_primary_cursor.col = std::min(grid.saved_primary_cursor.col, cols - 1);
  }

  grid.cols = cols;
  grid.rows = rows;
  grid.row_map_.resize(rows);
  // set_cells reads the new cols and rows and renumbers row_map_, so all three are updated first.
  grid.set_cells(std::move(screen));
  grid.scroll_top = 0;
  grid.scroll_bottom = rows - 1;
  grid.cursor_row = std::min(grid.cursor_row, rows - 1);
  grid.cursor_col = std::min(grid.cursor_col, cols - 1);
  ++grid.generation;
}

void scroll_up_region(TerminalGrid& grid, std::uint32_t n) {
  if (grid.scroll_bottom < grid.scroll_top || grid.cols == 0 || n == 0) return;
  grid.rotate_rows(grid.scroll_top, grid.scroll_bottom, static_cast<long>(n));
}

void scroll_down_region(TerminalGrid& grid, std::uint32_t n) {
  if (grid.scroll_bottom < grid.scroll_top || grid.cols == 0 || n == 0) return;
  grid.rotate_rows(grid.scroll_top, grid.scroll_bottom, -static_cast<long>(n));
}

void line_feed(TerminalGrid& grid) {
  // Only the region's last row scrolls. A cursor below the region moves down until the last screen
  // row and then stays there; the column is never changed.
  if (grid.cursor_row == grid.scroll_bottom) {
    grid.rotate_rows(grid.scroll_top, grid.scroll_bottom, 1);
  } else if (grid.cursor_row + 1 < grid.rows) {
    ++grid.cursor_row;
  }
}

std::vector<std::string> row_texts(const TerminalGrid& grid, std::uint32_t from, std::uint32_t to) {
  std::vector<std::string> out;
  to = std::min(to, grid.rows);
  for (std::uint32_t r = from; r < to; ++r) {
    std::string text;
    auto rw = grid.row(r);
    std::size_t end = rw.size();
    while (end > 0 && rw[end - 1].ch == U' ') --end;
    for (std::size_t c = 0; c < end; ++c)
      if (rw[c].ch != kWideTail) append_utf8(text, rw[c].ch);
    out.push_back(std::move(text));
  }
  return out;
}

std::string screen_text(const TerminalGrid& grid) {
  std::vector<std::string> lines = row_texts(grid, 0, grid.rows);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out.push_back('\n');
    out += lines[i];
  }
  return out;
}

}  // namespace drav::shell
