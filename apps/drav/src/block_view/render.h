#pragma once
// One line of block output as a layout request: sections with the themed colours, filter
// highlights and the hovered link, plus the sizes the output text uses.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "block_view/filter.h"
#include "block_view/links.h"
#include "drav/shell/ansi.h"
#include "drav/ui/color.h"

namespace drav::block_view {

// The font_size setting clamped to the range the block view follows.
float clamped_font_size(float font_size);
// Monospace output size: s − 2.
float output_text_size(float font_size);
// Explicit line height, also the least height of an empty line: (s − 2) × 16 / 13.
float output_line_height(float font_size);

ui::Rgba span_color(const shell::StyledSpan& span);
ui::Rgba span_color(const shell::StyledLines::SpanRef& span);
ui::Rgba output_default_color();
// Text of an inverse span: the card's fill, over a background in the span's colour.
ui::Rgba inverse_text_color();

struct LineSection {
  std::string text;
  ui::Rgba color;
  std::optional<ui::Rgba> background;
  float underline = 0;  // width in pixels; 0 for none
  std::size_t start = 0;  // byte offset of the section in the line's text
  friend bool operator==(const LineSection&, const LineSection&) = default;
};

struct LineLayoutRequest {
  std::vector<LineSection> sections;
  float size = 0;
  float line_height = 0;
  float wrap_width = 0;
  friend bool operator==(const LineLayoutRequest&, const LineLayoutRequest&) = default;
};

LineLayoutRequest layout_output_line(const shell::StyledLine& line, const OutputLink* hovered_link,
                                     const std::vector<ByteRange>& highlights, float wrap_width,
                                     float font_size);
LineLayoutRequest layout_output_line(const shell::StyledLines::LineRef& line, const OutputLink* hovered_link,
                                     const std::vector<ByteRange>& highlights, float wrap_width,
                                     float font_size);

// "{path} ({duration})", "({duration})" or "" for the metadata row.
std::string metadata_label(std::string_view display_path, std::optional<std::uint64_t> duration_ms);
// "{path}  ({seconds with three decimals}s)" for the compact command row.
std::string compact_label(std::string_view display_path, std::optional<std::uint64_t> duration_ms);

inline constexpr std::string_view kTruncatedNotice = "⚠ Output truncated (1 MB limit reached).";
inline constexpr std::string_view kNoMatchingLines = "No matching lines.";

}  // namespace drav::block_view
