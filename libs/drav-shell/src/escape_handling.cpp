// How the parser's callbacks change the grid.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <utf8proc.h>

#include "drav/shell/terminal.h"
#include "escape_parser_impl.h"

namespace drav::shell {
namespace {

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
    std::vector<Cell> saved = std::move(*g.saved_primary);
    g.saved_primary.reset();
    g.set_cells(std::move(saved));
    g.cursor_row = std::min(g.saved_primary_cursor.row, g.rows - 1);
    g.cursor_col = std::min(g.saved_primary_cursor.col, g.cols - 1);
  }
  g.alt_screen = false;
}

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

// Erase blanks over screen indices [from, to), in screen order across rows.
void erase_range(TerminalGrid& g, std::size_t from, std::size_t to) {
  const Cell blank = erase_blank(g.pen_bg);
  to = std::min(to, static_cast<std::size_t>(g.cols) * g.rows);
  while (from < to) {
    auto r = static_cast<std::uint32_t>(from / g.cols);
    auto c = static_cast<std::uint32_t>(from % g.cols);
    std::size_t take = std::min<std::size_t>(g.cols - c, to - from);
    g.fill_row(r, c, c + static_cast<std::uint32_t>(take), blank);
    from += take;
  }
}

void apply_sgr(TerminalGrid& g, std::span<const std::uint16_t> flat) {
  static constexpr std::uint16_t kReset[1] = {0};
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
        if (k + 1 >= n) break;
        std::uint32_t* target = code == 38 ? &g.pen_fg : &g.pen_bg;
        auto entry = [&](std::size_t i) -> std::uint32_t { return i < n ? flat[i] : 0u; };
        if (flat[k + 1] == 5) {
          *target = std::min<std::uint32_t>(entry(k + 2), 255) + 1;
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
}

// Cells [from, to) are about to be written: a two-column character with only one half among
// them loses the other half, which would otherwise show a stale character or half of one.
[[gnu::always_inline]] inline void split_wide(std::span<Cell> row, std::uint32_t from, std::uint32_t to) {
  if (from > 0 && from < row.size() && row[from].ch == kWideTail) row[from - 1].ch = U' ';
  if (to < row.size() && row[to].ch == kWideTail) row[to].ch = U' ';
}

void append_decimal(std::string& out, std::uint32_t v) {
  char buf[16];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

}  // namespace

void GridPerformer::print(char32_t ch) {
  TerminalGrid& g = grid_;
  // Programs place what follows an East Asian wide character two columns on (wcwidth), so
  // the grid must too, or the rest of the line drifts left under them.
  const bool wide = g.cols >= 2 && utf8proc_charwidth(utf8proc_int32_t(ch)) == 2;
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
  std::span<Cell> row = g.row_mut(g.cursor_row);
  split_wide(row, g.cursor_col, g.cursor_col + span);
  Cell cell{static_cast<std::uint32_t>(ch), g.pen_fg, g.pen_bg, static_cast<std::uint8_t>(g.bold ? 1 : 0),
            static_cast<std::uint8_t>(g.inverse ? 1 : 0)};
  row[g.cursor_col] = cell;
  if (wide) {
    cell.ch = kWideTail;
    row[g.cursor_col + 1] = cell;
  }
  if (g.cursor_col + span < g.cols) {
    g.cursor_col += span;
  } else {
    g.cursor_col = g.cols - 1;
    g.wrap_pending = true;
  }
  ++g.generation;
}

namespace {

#if defined(__SSE2__)
// `count` cells of ASCII characters in the pen (a cell with its character slot empty): four
// cells from each four characters, each cell one store.
inline void write_ascii_cells(Cell* out, const unsigned char* src, std::size_t count, __m128i pen) {
  static_assert(sizeof(Cell) == 16 && offsetof(Cell, ch) == 0);
  const __m128 pen_ps = _mm_castsi128_ps(pen);
  const __m128i zero = _mm_setzero_si128();
  auto put4 = [&](Cell* o, __m128i chars) {
    const __m128 c = _mm_castsi128_ps(chars);
    _mm_storeu_ps(reinterpret_cast<float*>(o), _mm_move_ss(pen_ps, c));
    _mm_storeu_ps(reinterpret_cast<float*>(o + 1), _mm_move_ss(pen_ps, _mm_shuffle_ps(c, c, 1)));
    _mm_storeu_ps(reinterpret_cast<float*>(o + 2), _mm_move_ss(pen_ps, _mm_movehl_ps(c, c)));
    _mm_storeu_ps(reinterpret_cast<float*>(o + 3), _mm_move_ss(pen_ps, _mm_shuffle_ps(c, c, 3)));
  };
  std::size_t k = 0;
  for (; k + 16 <= count; k += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
    const __m128i lo = _mm_unpacklo_epi8(b, zero), hi = _mm_unpackhi_epi8(b, zero);
    put4(out + k, _mm_unpacklo_epi16(lo, zero));
    put4(out + k + 4, _mm_unpackhi_epi16(lo, zero));
    put4(out + k + 8, _mm_unpacklo_epi16(hi, zero));
    put4(out + k + 12, _mm_unpackhi_epi16(hi, zero));
  }
  for (; k + 4 <= count; k += 4) {
    std::uint32_t four;
    std::memcpy(&four, src + k, sizeof four);
    put4(out + k, _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero), zero));
  }
  for (; k < count; ++k)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_or_si128(pen, _mm_cvtsi32_si128(src[k])));
}
#endif

}  // namespace

void GridPerformer::print_ascii(std::string_view run) {
  TerminalGrid& g = grid_;
  const std::uint32_t fg = g.pen_fg;
  const std::uint32_t bg = g.pen_bg;
  const std::uint8_t bold = g.bold ? 1 : 0;
  const std::uint8_t inverse = g.inverse ? 1 : 0;
#if defined(__SSE2__)
  const Cell pen_cell{0, fg, bg, bold, inverse};
  __m128i pen;
  std::memcpy(&pen, &pen_cell, sizeof pen);
#endif
  g.generation += run.size();
  const unsigned char* src = reinterpret_cast<const unsigned char*>(run.data());
  std::size_t left = run.size();
  while (left > 0) {
    if (g.wrap_pending) {
      g.wrap_pending = false;
      g.cursor_col = 0;
      line_feed(g);
    }
    const std::uint32_t col = g.cursor_col;
    const std::size_t room = g.cols - col;
    const std::size_t take = std::min(room, left);
    const std::span<Cell> row = g.row_mut(g.cursor_row);
    split_wide(row, col, col + static_cast<std::uint32_t>(take));
#if defined(__SSE2__)
    write_ascii_cells(row.data() + col, src, take, pen);
#else
    for (std::size_t k = 0; k < take; ++k) row[col + k] = Cell{src[k], fg, bg, bold, inverse};
#endif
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

void GridPerformer::execute(std::uint8_t control) {
  TerminalGrid& g = grid_;
  switch (control) {
    case 0x08:
      if (g.cursor_col > 0) --g.cursor_col;
      g.wrap_pending = false;
      break;
    case 0x09:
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

void GridPerformer::csi_dispatch(const CsiParams& params, std::string_view intermediates, char final) {
  TerminalGrid& g = grid_;
  g.wrap_pending = false;
  if (final == 'm') {
    // Colours are most of what programs send; nothing else is needed for them.
    apply_sgr(g, params.flat());
    ++g.generation;
    return;
  }
  const std::uint32_t p0 = params.first(0);
  const std::uint32_t p1 = params.first(1);
  const std::uint32_t n = std::max<std::uint32_t>(p0, 1);
  const char marker = intermediates.empty() ? '\0' : intermediates.front();
  const std::size_t idx = static_cast<std::size_t>(g.cursor_row) * g.cols + g.cursor_col;
  const std::size_t screen_end = static_cast<std::size_t>(g.cols) * g.rows;

  switch (final) {
    case '@': {
      auto rw = g.row_mut(g.cursor_row);
      std::uint32_t from = g.cursor_col;
      std::uint32_t shift = std::min(n, g.cols - from);
      std::move_backward(rw.begin() + from, rw.end() - shift, rw.end());
      std::fill(rw.begin() + from, rw.begin() + from + shift, erase_blank(g.pen_bg));
      break;
    }
    case 'A':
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
      g.cursor_row = std::min(g.rows - 1, std::max<std::uint32_t>(p0, 1) - 1);
      g.cursor_col = std::min(g.cols - 1, std::max<std::uint32_t>(p1, 1) - 1);
      break;
    case 'J':
      if (p0 == 0) {
        erase_range(g, idx, screen_end);
      } else if (p0 == 1) {
        erase_range(g, 0, idx + 1);
      } else {
        erase_range(g, 0, screen_end);
      }
      break;
    case 'K':
      if (p0 == 0) {
        g.fill_row(g.cursor_row, g.cursor_col, g.cols, erase_blank(g.pen_bg));
      } else if (p0 == 1) {
        g.fill_row(g.cursor_row, 0, g.cursor_col + 1, erase_blank(g.pen_bg));
      } else {
        g.fill_row(g.cursor_row, 0, g.cols, erase_blank(g.pen_bg));
      }
      break;
    case 'L':
    case 'M':
      if (g.scroll_top <= g.cursor_row && g.cursor_row <= g.scroll_bottom) {
        const std::uint32_t top = g.scroll_top;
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
      std::move(rw.begin() + from + shift, rw.end(), rw.begin() + from);
      std::fill(rw.end() - shift, rw.end(), kDefaultBlank);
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
      if (marker != '?') g.replies.append("\x1b[?6c");
      break;
    case 'd':
      g.cursor_row = std::min(g.rows - 1, n - 1);
      break;
    case 'h':
    case 'l':
      if (marker == '?') {
        for (std::size_t i = 0; i < params.size(); ++i) set_mode(g, params.first(i), final == 'h');
      }
      break;
    case 'n':
      if (p0 == 5) {
        g.replies.append("\x1b[0n");
      } else if (p0 == 6) {
        g.replies.append("\x1b[");
        append_decimal(g.replies, g.cursor_row + 1);
        g.replies.push_back(';');
        append_decimal(g.replies, g.cursor_col + 1);
        g.replies.push_back('R');
      }
      break;
    case 'r': {
      const std::uint32_t top = std::max<std::uint32_t>(p0, 1) - 1;
      const std::uint32_t bottom = p1 != 0 ? std::min(g.rows - 1, p1 - 1) : g.rows - 1;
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

void GridPerformer::esc_dispatch(std::string_view intermediates, char final) {
  TerminalGrid& g = grid_;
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
      g.cursor_row = 0;
      g.cursor_col = 0;
      break;
    default:
      break;
  }
  ++g.generation;
}

Terminal terminal_new(std::uint16_t cols, std::uint16_t rows) { return Terminal(cols, rows); }

std::string terminal_feed(Terminal& terminal, std::string_view bytes) {
  GridPerformer performer(terminal.grid);
  terminal.parser.feed_with(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), performer);
  std::string replies;
  replies.swap(terminal.grid.replies);
  return replies;
}

}  // namespace drav::shell
