/*
 * Turns a line of styled output into a plain layout request: text sections with final colours,
 * backgrounds and underlines, plus the font size and line height. Both forms of line go through
 * one template, layout_line, which maps spans straight to sections when nothing is marked and
 * otherwise cuts them wherever a link or filter highlight begins or ends. Colours pass through
 * fg_color, which swaps known palette values for ones that suit the current theme. The size
 * functions all derive from the clamped font setting, so text size and line height stay in step.
 * Two small helpers build the path and duration labels.
 */
#include "block_view/render.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "drav/core/utf8.h"
#include "drav/shell/block.h"

namespace drav::block_view {

namespace {

// One palette colour as it arrives in the output, with its replacement for each theme.
struct ThemedAnsi {
  shell::Rgb input;
  ui::Rgba light, dark;
};

// Looked up by exact value, so output that sets one of these colours directly as RGB is replaced
// as well.
constexpr std::array<ThemedAnsi, 16> kAnsiThemes = {{
    {{0x00, 0x00, 0x00}, ui::rgb(0x24, 0x26, 0x2B), ui::rgb(0x61, 0x61, 0x61)},
    {{0xCD, 0x31, 0x31}, ui::rgb(0xB3, 0x24, 0x2F), ui::rgb(0xFF, 0x82, 0x72)},
    {{0x0D, 0xBC, 0x79}, ui::rgb(0x0F, 0x6E, 0x2A), ui::rgb(0xB4, 0xFA, 0x72)},
    {{0xE5, 0xE5, 0x10}, ui::rgb(0x7A, 0x5A, 0x06), ui::rgb(0xFE, 0xFD, 0xC2)},
    {{0x24, 0x72, 0xC8}, ui::rgb(0x12, 0x57, 0xC9), ui::rgb(0xA5, 0xD5, 0xFE)},
    {{0xBC, 0x3F, 0xBC}, ui::rgb(0x7B, 0x3B, 0xA8), ui::rgb(0xFF, 0x8F, 0xFD)},
    {{0x11, 0xA8, 0xCD}, ui::rgb(0x0F, 0x6B, 0x64), ui::rgb(0xD0, 0xD1, 0xFE)},
    {{0xE5, 0xE5, 0xE5}, ui::rgb(0x4A, 0x4C, 0x52), ui::rgb(0xF1, 0xF1, 0xF1)},
    {{0x66, 0x66, 0x66}, ui::rgb(0x6C, 0x6E, 0x74), ui::rgb(0x8E, 0x8E, 0x8E)},
    {{0xF1, 0x4C, 0x4C}, ui::rgb(0xC0, 0x27, 0x2C), ui::rgb(0xFF, 0xC4, 0xBD)},
    {{0x23, 0xD1, 0x8B}, ui::rgb(0x14, 0x76, 0x2F), ui::rgb(0xD6, 0xFC, 0xB9)},
    {{0xF5, 0xF5, 0x43}, ui::rgb(0x8A, 0x62, 0x06), ui::rgb(0xFE, 0xFD, 0xD5)},
    {{0x3B, 0x8E, 0xEA}, ui::rgb(0x1A, 0x5F, 0xD0), ui::rgb(0xC1, 0xE3, 0xFE)},
    {{0xD6, 0x70, 0xD6}, ui::rgb(0x8A, 0x45, 0xBD), ui::rgb(0xFF, 0xB1, 0xFE)},
    {{0x29, 0xB8, 0xDB}, ui::rgb(0x10, 0x75, 0x6D), ui::rgb(0xE5, 0xE6, 0xFE)},
    {{0xFF, 0xFF, 0xFF}, ui::rgb(0x17, 0x18, 0x1B), ui::rgb(0xFE, 0xFF, 0xFF)},
}};

ui::Rgba highlight_background() { return ui::themed(ui::rgb(0xD6, 0xDE, 0xFF), ui::rgb(0x26, 0x35, 0x7A)); }

}  // namespace

float clamped_font_size(float font_size) { return std::clamp(font_size, 12.0f, 20.0f); }
// A setting of 15 gives text of size 13 and a line height of 16. A setting of 30 is held at 20 and
// gives 18.
float output_text_size(float font_size) { return clamped_font_size(font_size) - 1.0f - 14.0f + 13.0f; }
float output_line_height(float font_size) { return output_text_size(font_size) * 16.0f / 13.0f; }

ui::Rgba output_default_color() { return ui::block_text_color(); }
ui::Rgba inverse_text_color() { return ui::card_fill_color(); }

namespace {

// A span without a colour takes the default text colour. A colour outside the table is used
// unchanged in both themes.
ui::Rgba fg_color(const std::optional<shell::Rgb>& fg) {
  if (!fg) return output_default_color();
  for (const auto& t : kAnsiThemes)
    if (t.input == *fg) return ui::themed(t.light, t.dark);
  return ui::rgb(fg->r, fg->g, fg->b);
}

// A line of either form: an owned StyledLine or a view into a block's lines.
template <class Line>
LineLayoutRequest layout_line(const Line& line, const OutputLink* hovered_link, const std::vector<ByteRange>& highlights,
                              float wrap_width, float font_size) {
  LineLayoutRequest req;
  req.size = output_text_size(font_size);
  req.line_height = output_line_height(font_size);
  req.wrap_width = wrap_width;
  // With nothing to mark, each span becomes one section and the per-byte array isn't needed.
  if (!hovered_link && highlights.empty()) {
    std::size_t at = 0;
    for (auto&& span : line.spans) {
      LineSection sec{std::string(span.text), span_color(span), std::nullopt, 0, at};
      if (span.inverse) {
        // The background must take the span's colour before the text colour is overwritten.
        sec.background = sec.color;
        sec.color = inverse_text_color();
      }
      req.sections.push_back(std::move(sec));
      at += span.text.size();
    }
    return req;
  }
  // Per-byte marks over the whole line; a span is cut wherever either mark changes.
  const std::size_t n = line.text.size();
  std::vector<std::uint8_t> marks(n, 0);
  constexpr std::uint8_t kLink = 1, kHigh = 2;
  // Ranges are widened to whole characters so no section splits one.
  auto mark = [&](std::size_t s, std::size_t e, std::uint8_t bit) {
    // Clamping first keeps a range that runs past the text from writing outside marks. If a
    // two-byte character sits at bytes 3 and 4, a range starting at 4 is widened to start at 3.
    s = core::floor_char_boundary(line.text, std::min(s, n));
    e = core::ceil_char_boundary(line.text, std::min(e, n));
    for (std::size_t i = s; i < e; ++i) marks[i] |= bit;
  };
  if (hovered_link) mark(hovered_link->start, hovered_link->end, kLink);
  // The bits add up, so a link inside a filter hit gets the link's colour and underline over the
  // highlight's background.
  for (const auto& [s, e] : highlights) mark(s, e, kHigh);
  const ui::Rgba high = highlight_background();
  const ui::Rgba link = ui::accent_color();
  std::size_t at = 0;
  for (auto&& span : line.spans) {
    const ui::Rgba base = span_color(span);
    std::size_t i = 0;
    while (i < span.text.size()) {
      const std::size_t gi = at + i;
      // Bytes of a span beyond the line's text count as unmarked instead of reading past the
      // array.
      const std::uint8_t m = gi < n ? marks[gi] : 0;
      // j runs to the first byte with a different mark. A highlight [2,4) in the span "abcdef"
      // gives the sections "ab", "cd" and "ef".
      std::size_t j = i + 1;
      while (j < span.text.size() && (at + j < n ? marks[at + j] : 0) == m) ++j;
      LineSection sec{std::string(span.text.substr(i, j - i)), base, std::nullopt, 0, gi};
      // A filter hit shows its own background; inverse text there takes its plain colour.
      if (m & kHigh) {
        sec.background = high;
      } else if (span.inverse) {
        sec.background = base;
        sec.color = inverse_text_color();
      }
      // Applied last, so the link's colour also wins over inverse text.
      if (m & kLink) {
        sec.color = link;
        sec.underline = 1.0f;
      }
      req.sections.push_back(std::move(sec));
      i = j;
    }
    at += span.text.size();
  }
  return req;
}

}  // namespace

// Gives the foreground even for an inverse span; the swap with the background happens in
// layout_line.
ui::Rgba span_color(const shell::StyledSpan& span) { return fg_color(span.fg); }
ui::Rgba span_color(const shell::StyledLines::SpanRef& span) { return fg_color(span.fg); }

LineLayoutRequest layout_output_line(const shell::StyledLine& line, const OutputLink* hovered_link,
                                     const std::vector<ByteRange>& highlights, float wrap_width, float font_size) {
  return layout_line(line, hovered_link, highlights, wrap_width, font_size);
}
LineLayoutRequest layout_output_line(const shell::StyledLines::LineRef& line, const OutputLink* hovered_link,
                                     const std::vector<ByteRange>& highlights, float wrap_width, float font_size) {
  return layout_line(line, hovered_link, highlights, wrap_width, font_size);
}

std::string metadata_label(std::string_view display_path, std::optional<std::uint64_t> duration_ms) {
  std::string out(display_path);
  if (duration_ms) {
    // The space only separates, so a duration without a path has no leading blank.
    if (!out.empty()) out += ' ';
    out += "(" + shell::format_duration_ms(*duration_ms) + ")";
  }
  return out;
}

// A duration of 1234 ms is added as "  (1.234s)" and 5 ms as "  (0.005s)"; the padding to three
// digits keeps the decimals right.
std::string compact_label(std::string_view display_path, std::optional<std::uint64_t> duration_ms) {
  std::string out(display_path);
  if (duration_ms)
    out += fmt::format("  ({}.{:03}s)", *duration_ms / 1000, *duration_ms % 1000);
  return out;
}

}  // namespace drav::block_view
