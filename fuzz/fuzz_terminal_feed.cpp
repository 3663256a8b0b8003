// Arbitrary console output cut anywhere, with resizes between reads: the screen keeps
// its shape, the cursor and scroll region stay on it, and every reply is handed out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "drav/shell/terminal.h"
#include "fuzz_check.h"

using namespace drav::shell;

namespace {

// The row-major copy is taken only where the shape can change (a resize) and at the end:
// copying the screen after every read would slow the search more than it finds.
void check_shape(const Terminal& t, bool copy_cells) {
  const TerminalGrid& g = t.grid;
  fuzz::check(g.cols >= 2 && g.rows >= 2);
  if (copy_cells) fuzz::check(g.cells().size() == static_cast<std::size_t>(g.cols) * g.rows);
  fuzz::check(g.cell_count() == static_cast<std::size_t>(g.cols) * g.rows);
  fuzz::check(g.cursor_row < g.rows && g.cursor_col < g.cols);
  fuzz::check(g.scroll_top <= g.scroll_bottom && g.scroll_bottom < g.rows);
  fuzz::check(g.replies.empty());
  if (g.saved_primary) fuzz::check(g.saved_primary->size() == static_cast<std::size_t>(g.cols) * g.rows);
}

}  // namespace

// Layout: two bytes of starting size, then commands. A command byte below 0xF0 feeds the
// next (byte % 64 + 1) bytes; 0xF0 and above resize to the two bytes that follow.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  Terminal t = terminal_new(static_cast<std::uint16_t>(data[0] % 160), static_cast<std::uint16_t>(data[1] % 60));
  check_shape(t, true);
  std::size_t i = 2;
  while (i < size) {
    const std::uint8_t op = data[i++];
    const bool resize = op >= 0xF0;
    if (resize) {
      if (i + 2 > size) break;
      grid_resize(t.grid, static_cast<std::uint16_t>(data[i] % 200), static_cast<std::uint16_t>(data[i + 1] % 80));
      i += 2;
    } else {
      const std::size_t n = std::min<std::size_t>(op % 64 + 1, size - i);
      const std::string replies = terminal_feed(t, std::string_view(reinterpret_cast<const char*>(data + i), n));
      (void)replies;
      i += n;
    }
    check_shape(t, resize);
  }
  check_shape(t, true);
  (void)screen_text(t.grid);
  return 0;
}
