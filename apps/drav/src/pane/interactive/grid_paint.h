#pragma once
// Painting a terminal screen: cell colours, runs of one style, the cursor and its blink, and
// the sizes that follow from the cell font. Everything here paints through a Painter and reads
// no toolkit state, so it is checked with a recording painter.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "drav/shell/grid.h"
#include "drav/ui/color.h"
#include "drav/ui/painter.h"
#include "settings/settings_record.h"

namespace drav::pane {

// The cell font and the size of one cell.
struct CellMetrics {
  ui::FontId font;
  float cell_width = 8.0f;
  float line_height = 16.0f;
};

// The cell font's size for the `font_size` setting: clamp(size, 12, 20) − 1.
float cell_font_size(float font_size_setting);
// Metrics from the advance of "M" and the font's row height (× 1.1).
CellMetrics cell_metrics_from(ui::FontId font, float m_advance, float row_height);

struct GridSize {
  std::uint64_t cols = 0;
  std::uint64_t rows = 0;
  friend bool operator==(const GridSize&, const GridSize&) = default;
};
// Columns and rows that fit the grid rectangle (6 px and 4 px margins on the left and top,
// the same on the right and bottom), never fewer than 20 columns and 6 rows.
GridSize grid_size_for(float width, float height, float cell_width, float line_height);

// A cell colour code as a colour; code 0 is `fallback`.
ui::Rgba terminal_color(std::uint32_t code, ui::Rgba fallback);
// The screen's default foreground and background.
ui::Rgba terminal_foreground();
ui::Rgba terminal_background();
// Bold runs are lighter in the dark theme and darker in the light one.
ui::Rgba bold_shift(ui::Rgba c);


// Cells [col, end) of one row drawn as one text.
struct GridRun {
  std::uint32_t col = 0;
  std::uint32_t end = 0;
  std::string text;  // UTF-8, spaces included
  std::uint32_t fg = 0;
  std::uint32_t bg = 0;
  bool bold = false;
  bool inverse = false;
  friend bool operator==(const GridRun&, const GridRun&) = default;
};
// The runs of a row: blank default-background cells (not inverse) where a run would start are skipped;
// an ASCII run extends over ASCII cells of its style; a non-ASCII cell is a run of its own,
// together with its right half when it is two columns wide.
void row_runs(std::span<const shell::Cell> cells, std::vector<GridRun>& out);
std::vector<GridRun> row_runs(std::span<const shell::Cell> cells);

// A run's text and fill colours; inverse video swaps foreground and background (defaults
// included). `fill` is absent when nothing is drawn behind the text.
struct RunColors {
  ui::Rgba text;
  std::optional<ui::Rgba> fill;
};
RunColors run_colors(const GridRun& run);

// True when some cell is not a blank with the default background (an inverse blank shows).
bool screen_has_content(const shell::TerminalGrid& grid);

// Paints the grid's cells into `grid_rect` and, when `show_cursor`, the cursor in `shape`.
// `text_width` measures a run's text in the cell font (the painter anchors text at its centre).
using TextMeasure = float (*)(std::string_view text, ui::FontId font);
void paint_grid_cells(ui::Painter& painter, const shell::TerminalGrid& grid, ui::Rect grid_rect,
                      const CellMetrics& metrics, TextMeasure text_width, bool show_cursor,
                      settings::CursorShape shape);

// The cursor colour: translucent accent.
ui::Rgba cursor_color();
// The cursor's shape inside a cell rectangle: a 2 px bar at the left, the whole cell, or a
// 2 px line at the bottom.
ui::Rect cursor_shape_rect(ui::Rect cell, settings::CursorShape shape);
void paint_cursor_shape(ui::Painter& painter, ui::Rect cell, ui::Rgba color, settings::CursorShape shape);

// The toolkit's text-cursor blink: visible for 0.8 s, hidden for 0.4 s.
inline constexpr float kCursorOnSeconds = 0.8f;
inline constexpr float kCursorOffSeconds = 0.4f;
struct BlinkPhase {
  bool visible = true;
  float next_change = 0;  // seconds until the phase changes (never below 0.01)
};
// The blink phase at `time`; with blinking off the cursor is always visible (next_change 0).
BlinkPhase cursor_blink_phase(bool blink, double time, float on = kCursorOnSeconds,
                              float off = kCursorOffSeconds);

// One dot of the starting spinner.
struct SpinnerDot {
  ui::Vec2 center;
  ui::Rgba color;
};
inline constexpr float kSpinnerDotRadius = 1.7f;
std::vector<SpinnerDot> spinner_dots(double time, ui::Vec2 center);

}  // namespace drav::pane
