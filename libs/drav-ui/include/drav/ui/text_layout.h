#pragma once
// Laid-out text for custom widgets: runs of differently styled text, wrapped at a width, with
// per-glyph positions and hit tests in character indices (code points, not bytes).
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "drav/ui/color.h"
#include "drav/ui/font_id.h"
#include "drav/ui/painter.h"

struct ImDrawList;

namespace drav::ui {

struct TextFormat {
  FontId font;
  Rgba color = rgb(255, 255, 255);
  Rgba background = kNoFill;
  Stroke underline;       // drawn under the glyphs when visible
  Stroke strike;          // drawn through the glyphs' middle when visible
  float line_height = 0;  // 0: the font size
  bool align_bottom = false;  // glyphs sit on the row's bottom instead of its top
  bool italics = false;       // glyphs slanted, for fonts without an italic face
  // Characters that stay in the text (the cursor steps over them) but take no room and draw
  // nothing, such as inline Markdown marks shown as formatting.
  bool zero_width = false;
  bool operator==(const TextFormat&) const = default;
};

// One styled run of a job's text, as a byte range.
struct TextSection {
  std::size_t byte_begin = 0;
  std::size_t byte_end = 0;
  TextFormat format;
  bool operator==(const TextSection&) const = default;
};

struct LayoutJob {
  std::string text;
  std::vector<TextSection> sections;
  float wrap_width = std::numeric_limits<float>::infinity();
  // Wrap a word that does not fit at any character; otherwise such a word overflows its row.
  bool break_anywhere = true;

  // Appends a run in its format.
  void append(std::string_view s, const TextFormat& format);
  bool operator==(const LayoutJob&) const = default;
};

struct LaidGlyph {
  float x = 0;       // left edge relative to the galley
  float width = 0;   // advance
  float y = 0;       // top of the glyph's line box relative to its row
  float height = 0;  // the glyph's own line height
  char32_t code_point = 0;
  std::uint32_t byte = 0;     // byte offset in the job's text
  std::uint32_t section = 0;  // index into the job's sections
};

struct LaidRow {
  float top = 0;
  float height = 0;
  float width = 0;               // right edge of the last glyph
  std::size_t char_begin = 0;    // first character of the row
  std::size_t char_end = 0;      // one past the last glyph (a line feed is not a glyph)
  bool ends_with_newline = false;
  std::vector<LaidGlyph> glyphs;
  float bottom() const { return top + height; }
};

// A caret place: the row it is drawn on and its x.
struct CaretPlace {
  std::size_t row = 0;
  Rect rect;  // zero width, the row's height
};

class Galley {
 public:
  const LayoutJob& job() const { return job_; }
  const std::vector<LaidRow>& rows() const { return rows_; }
  Vec2 size() const { return size_; }
  std::size_t char_count() const { return char_count_; }

  // Point (relative to the galley) to the nearest caret index; points above the text go to
  // its start row, below to its last row.
  std::size_t char_at(Vec2 point) const;
  // The caret place of a character index (clamped to the text). An index where a wrapped row
  // ends is shown at the start of the next row.
  CaretPlace caret_at(std::size_t char_index) const;
  // Row holding a caret index.
  std::size_t row_of(std::size_t char_index) const;
  // Rectangles covering characters [from, to), one per touched row; a row's line feed
  // counts a little width so an empty line shows as selected.
  std::vector<Rect> range_rects(std::size_t from, std::size_t to) const;
  // The same into `out` (emptied first), whose room a caller keeps from frame to frame.
  void range_rects(std::size_t from, std::size_t to, std::vector<Rect>& out) const;
  // Byte offset of a character index (clamped).
  std::size_t byte_of(std::size_t char_index) const;

  // Draws backgrounds, glyphs and underlines with the galley's top-left at origin.
  void paint(ImDrawList* list, Vec2 origin) const;
  // As paint, with the alpha of every colour multiplied by fade.
  void paint_faded(ImDrawList* list, Vec2 origin, float fade) const;

 private:
  friend std::shared_ptr<const Galley> build_galley(const LayoutJob& job);
  LayoutJob job_;
  std::vector<LaidRow> rows_;
  std::vector<std::uint32_t> char_bytes_;  // byte offset of each character, plus the end
  Vec2 size_;
  std::size_t char_count_ = 0;
};

// Lays out without caching. Needs a current toolkit context with fonts.
std::shared_ptr<const Galley> build_galley(const LayoutJob& job);

// Lays out through the per-context memo cache: the same request in the same or the next frame
// returns the same galley; an entry not asked for during a whole frame is dropped.
std::shared_ptr<const Galley> layout_text(const LayoutJob& job);

struct LayoutCacheStats {
  std::size_t entries = 0;
  std::size_t hits = 0;
  std::size_t misses = 0;
};
LayoutCacheStats layout_cache_stats();

// Drops the cache of a context about to be destroyed.
void forget_layout_cache(void* context);

}  // namespace drav::ui
