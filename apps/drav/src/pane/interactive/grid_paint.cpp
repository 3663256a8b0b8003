/*
 * Turns a terminal grid into painter calls. Each row is cut into runs of one style, each run's
 * colour codes are resolved against the current theme, and then fills, text and finally the cursor
 * are drawn. The functions keep no state between calls, so sizes, blink phase and spinner
 * positions follow from the arguments and the theme alone. The margins used for sizing and for
 * painting have to agree.
 */
#include "pane/interactive/grid_paint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace drav::pane {

using ui::Rgba;
using ui::rgb;

float cell_font_size(float font_size_setting) {
  // NaN needs its own branch because std::clamp would pass it through.
  float s = std::isnan(font_size_setting) ? 12.0f : std::clamp(font_size_setting, 12.0f, 20.0f);
  return s - 1.0f;
}

CellMetrics cell_metrics_from(ui::FontId font, float m_advance, float row_height) {
  return CellMetrics{font, m_advance, row_height * 1.1f};
}

GridSize grid_size_for(float width, float height, float cell_width, float line_height) {
  auto fit = [](float span, float cell, std::uint64_t floor) {
    double n = double(span) / double(cell);
    // The negated test also catches NaN, as from 0/0, while a zero cell under a positive span
    // gives infinity.
    if (!(n > 0) || !std::isfinite(n)) return floor;  // no usable cell size
    // Capping before the cast keeps the count within the 16 bits that apply_grid_size passes on. A
    // width of 812 with 8 px cells gives (812 - 12) / 8 = 100 columns.
    n = std::min(std::trunc(n), 65535.0);
    return std::max(std::uint64_t(n), floor);
  };
  return GridSize{fit(width - 12.0f, cell_width, 20), fit(height - 8.0f, line_height, 6)};
}

namespace {

struct Pair {
  Rgba light, dark;
};
constexpr std::array<Pair, 16> kPalette = {{
    {rgb(36, 38, 43), rgb(97, 97, 97)},
    {rgb(179, 36, 47), rgb(255, 130, 114)},
    {rgb(15, 110, 42), rgb(180, 250, 114)},
    {rgb(122, 90, 6), rgb(254, 253, 194)},
    {rgb(18, 87, 201), rgb(165, 213, 254)},
    {rgb(123, 59, 168), rgb(255, 143, 253)},
    {rgb(15, 107, 100), rgb(208, 209, 254)},
    {rgb(74, 76, 82), rgb(241, 241, 241)},
    {rgb(108, 110, 116), rgb(142, 142, 142)},
    {rgb(192, 39, 44), rgb(255, 196, 189)},
    {rgb(20, 118, 47), rgb(214, 252, 185)},
    {rgb(138, 98, 6), rgb(254, 253, 213)},
    {rgb(26, 95, 208), rgb(193, 227, 254)},
    {rgb(138, 69, 189), rgb(255, 177, 254)},
    {rgb(16, 117, 109), rgb(229, 230, 254)},
    {rgb(23, 24, 27), rgb(254, 255, 255)},
}};

}  // namespace

Rgba terminal_color(std::uint32_t code, Rgba fallback) {
  if (code == 0) return fallback;
  // The flag is tested before the ranges below, and the low 24 bits then hold red, green and blue.
  if (code & shell::kDirectColour)
    return rgb(std::uint8_t(code >> 16), std::uint8_t(code >> 8), std::uint8_t(code));
  if (code <= 16) {
    const Pair& p = kPalette[code - 1];
    return ui::themed(p.light, p.dark);
  }
  // Codes are palette indices plus one, so 17 to 232 form the 6x6x6 cube. Code 197 gives i = 180,
  // levels 5, 0, 0 and so the colour (255, 0, 0).
  if (code <= 232) {
    const std::uint32_t i = code - 17;
    auto level = [](std::uint32_t l) { return std::uint8_t(l == 0 ? 0 : 55 + 40 * l); };
    return rgb(level(i / 36), level((i % 36) / 6), level(i % 6));
  }
  // The grey ramp runs from 8 at code 233 to 238 at code 256, and higher codes stay at 238. The
  // 64-bit product keeps a large code from wrapping. The light theme mirrors the ramp, so code 233
  // becomes 238.
  const std::uint32_t level = std::min<std::uint64_t>(10ull * (code - 1) - 2312, 238);
  const auto v = std::uint8_t(ui::is_light_theme() ? 246 - level : level);
  return rgb(v, v, v);
}

Rgba terminal_foreground() { return ui::strong_text_color(); }
Rgba terminal_background() { return ui::panel_fill_color(); }

Rgba bold_shift(Rgba c) {
  auto shift = [](std::uint8_t v) {
    return std::uint8_t(ui::is_light_theme() ? std::max(int(v) - 30, 0) : std::min(int(v) + 30, 255));
  };
  return Rgba{shift(c.r), shift(c.g), shift(c.b), c.a};
}

namespace {
// Foreground and bold don't count, since a space shows neither unless it is inverse.
bool is_blank(const shell::Cell& c) { return c.ch == U' ' && c.bg == 0 && c.inverse == 0; }
}  // namespace

// Appends to `out` without clearing it, so a caller that reuses the vector clears it first.
void row_runs(std::span<const shell::Cell> cells, std::vector<GridRun>& out) {
  const std::size_t n = cells.size();
  std::size_t c = 0;
  while (c < n) {
    const shell::Cell& first = cells[c];
    // Blanks are skipped only where a run would start. Inside an ASCII run they stay in the text,
    // so "ab  cd" in one style is a single run over columns 0 to 6.
    if (is_blank(first)) {
      ++c;
      continue;
    }
    GridRun run{std::uint32_t(c), 0, {}, first.fg, first.bg, first.bold != 0, first.inverse != 0};
    // A right half whose character was erased shows as a blank.
    shell::append_utf8(run.text, first.ch == shell::kWideTail ? U' ' : first.ch);
    std::size_t e = c + 1;
    if (first.ch >= 128 && e < n && cells[e].ch == shell::kWideTail) {
      ++e;  // a wide character's run covers both of its columns
    } else if (first.ch < 128) {
      while (e < n) {
        const shell::Cell& x = cells[e];
        if (x.ch >= 128 || x.ch == shell::kWideTail || x.fg != first.fg || x.bg != first.bg ||
            x.bold != first.bold || x.inverse != first.inverse)
          break;
        // The character is below 128 here, so it is exactly one UTF-8 byte.
        run.text.push_back(char(x.ch));
        ++e;
      }
    }
    run.end = std::uint32_t(e);
    out.push_back(std::move(run));
    c = e;
  }
}

std::vector<GridRun> row_runs(std::span<const shell::Cell> cells) {
  std::vector<GridRun> out;
  row_runs(cells, out);
  return out;
}

RunColors run_colors(const GridRun& run) {
  RunColors out;
  if (run.inverse) {
    out.text = terminal_color(run.bg, terminal_background());
    out.fill = terminal_color(run.fg, terminal_foreground());
  } else {
    out.text = terminal_color(run.fg, terminal_foreground());
    if (run.bg != 0) out.fill = terminal_color(run.bg, terminal_background());
  }
  // Bold is applied after the swap, so it shifts the colour the text ends up with and leaves the
  // fill alone.
  if (run.bold) out.text = bold_shift(out.text);
  return out;
}

bool screen_has_content(const shell::TerminalGrid& grid) {
  for (std::uint32_t r = 0; r < grid.rows; ++r)
    for (const shell::Cell& c : grid.row(r))
      if (!is_blank(c)) return true;
  return false;
}

namespace {
bool blank_text(std::string_view s) {
  return s.find_first_not_of(" \t") == std::string_view::npos;
}
}  // namespace

// Reads the grid without locking; paint_terminal_grid holds the terminal's lock around the call.
void paint_grid_cells(ui::Painter& painter, const shell::TerminalGrid& grid, ui::Rect grid_rect,
                      const CellMetrics& m, TextMeasure text_width, bool show_cursor,
                      settings::CursorShape shape) {
  painter.push_clip(grid_rect);
  // These offsets match the margins in grid_size_for and the ones send_wheel subtracts to find a
  // cell.
  const float x0 = grid_rect.min.x + 6.0f;
  const float y0 = grid_rect.min.y + 4.0f;
  std::vector<GridRun> runs;
  for (std::uint32_t r = 0; r < grid.rows; ++r) {
    const float y = y0 + m.line_height * float(r);
    if (y > grid_rect.max.y) break;
    runs.clear();
    row_runs(grid.row(r), runs);
    for (const GridRun& run : runs) {
      // Placing each run by its column keeps differences between measured text and cell width from
      // adding up along the row.
      const float x = x0 + m.cell_width * float(run.col);
      const RunColors colors = run_colors(run);
      if (colors.fill)
        painter.rect({{x, y}, {x + m.cell_width * float(run.end - run.col), y + m.line_height}}, 0.0f,
                     *colors.fill, {});
      // Tested after the fill, so a run of coloured spaces still paints its background.
      if (blank_text(run.text)) continue;
      const Rgba fg = colors.text;
      // The painter centres text on its anchor; the run's left-top corner sits at (x, y).
      const float w = text_width(run.text, m.font);
      painter.text({x + w * 0.5f, y + m.font.size * 0.5f}, run.text, m.font, fg);
    }
  }
  // Drawn last so the translucent cursor lies over the text.
  if (show_cursor && grid.cursor_visible) {
    const ui::Vec2 at{x0 + m.cell_width * float(grid.cursor_col), y0 + m.line_height * float(grid.cursor_row)};
    const ui::Rect cell{at, {at.x + std::max(m.cell_width, 2.0f), at.y + m.line_height}};
    paint_cursor_shape(painter, cell, cursor_color(), shape);
  }
  painter.pop_clip();
}

Rgba cursor_color() {
  return ui::is_light_theme() ? ui::premultiplied(1, 23, 151, 153) : ui::premultiplied(77, 88, 153, 153);
}

ui::Rect cursor_shape_rect(ui::Rect cell, settings::CursorShape shape) {
  switch (shape) {
    case settings::CursorShape::Bar: return {cell.min, {cell.min.x + 2.0f, cell.max.y}};
    case settings::CursorShape::Block: return cell;
    case settings::CursorShape::Underline: return {{cell.min.x, cell.max.y - 2.0f}, cell.max};
  }
  return cell;
}

void paint_cursor_shape(ui::Painter& painter, ui::Rect cell, Rgba color, settings::CursorShape shape) {
  painter.rect(cursor_shape_rect(cell, shape), 0.0f, color, {});
}

BlinkPhase cursor_blink_phase(bool blink, double time, float on, float off) {
  if (!blink) return {true, 0.0f};
  // The lower bound keeps fmod from dividing by zero when both times are 0.
  const float period = std::max(on + off, 0.1f);
  float phase = std::fmod(float(time), period);
  if (phase < 0) phase += period;
  const bool visible = phase < on;
  // With 0.8 s on and 0.4 s off, time 2.1 gives phase 0.9, which is hidden with 0.3 s left.
  const float next = (visible ? on : period) - phase;
  // Never 0 while blinking, because cursor_blink_visible takes 0 to mean that no repaint is
  // needed.
  return {visible, std::max(next, 0.01f)};
}

std::vector<SpinnerDot> spinner_dots(double time, ui::Vec2 center) {
  std::vector<SpinnerDot> dots;
  dots.reserve(12);
  const Rgba accent = ui::accent_color();
  for (int i = 0; i < 12; ++i) {
    const double theta = 2.2 * time - 2.0 * std::numbers::pi * double(i) / 12.0;
    // Dot 0 leads at full strength and the others trail behind it, fading to about 0.22 at dot 11.
    const float f = 0.15f + 0.85f * (1.0f - float(i) / 12.0f);
    dots.push_back({{center.x + 11.0f * float(std::cos(theta)), center.y - 22.0f + 11.0f * float(std::sin(theta))},
                    accent.faded(f)});
  }
  return dots;
}

}  // namespace drav::pane
