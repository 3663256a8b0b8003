#pragma once
// Drawing a block's output: one styled line at a time, the filtered or full list with only the
// lines on screen laid out, and the truncation notice.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "block_view/filter.h"
#include "block_view/links.h"
#include "block_view/render.h"
#include "block_view/select/rows.h"
#include "block_view/select/selection.h"
#include "drav/shell/block.h"
#include "drav/ui/text_layout.h"

namespace drav::block_view {

struct BlockCacheEntry;

// The toolkit's layout job for a line layout request.
ui::LayoutJob output_line_job(const LineLayoutRequest& request);

struct OutputLineContext {
  std::string_view block_folder;
  bool allow_bare_names = false;
  std::uint64_t block_id = 0;
  float font_size = 15;
  float wrap_width = 0;
};

// Lays out, allocates, reacts to hover, Ctrl+click and selection, and paints one line;
// returns the height it took.
float draw_output_line(const OutputLineContext& ctx, const shell::StyledLine& line,
                       const std::vector<ByteRange>& highlights, std::uint64_t line_index,
                       OutputSelection& selection, RowPiece piece = {});
float draw_output_line(const OutputLineContext& ctx, const shell::StyledLines::LineRef& line,
                       const std::vector<ByteRange>& highlights, std::uint64_t line_index,
                       OutputSelection& selection, RowPiece piece = {});

// Lines longer than this are laid out in pieces, each of whole rows at the wrap width, so a
// megabyte-long line costs only its pieces on screen.
inline constexpr std::size_t kLongLineBytes = 16 * 1024;
inline constexpr std::size_t kRowsPerPiece = 64;

// The pieces of a long line as [begin, end) byte ranges with the character each starts at:
// `chars` characters each (the last may be shorter), never splitting a character.
struct LinePiece {
  std::size_t begin = 0, end = 0;
  std::uint64_t first_char = 0;
  friend bool operator==(const LinePiece&, const LinePiece&) = default;
};
std::vector<LinePiece> line_pieces(std::string_view text, std::size_t chars);
// Characters per piece: whole rows of monospace cells at the wrap width.
std::size_t piece_chars(float char_advance, float wrap_width);
// The part of a line's spans and highlights that falls in [begin, end), moved to start at 0.
shell::StyledLine line_slice(const shell::StyledLine& line, std::size_t begin, std::size_t end);
std::vector<ByteRange> highlights_slice(const std::vector<ByteRange>& highlights, std::size_t begin, std::size_t end);

// The block's lines (all of them, or those the filter keeps, with highlights), then the
// truncation notice. Lines off screen are skipped with one spacer, using the entry's line
// heights (an estimate until a line has been drawn once).
void filter_block_lines(const shell::CommandBlock& block, const shell::StyledLines& lines,
                        const BlockFilter* filter, OutputSelection& selection, float font_size, float wrap_width,
                        BlockCacheEntry& entry);

// Walks rows top to bottom beside the window's clip rectangle; the rows passed over off screen
// become one spacer, placed before the next row that is drawn.
struct OffScreenSpacer {
  float clip_top = 0, clip_bottom = 0;
  float y = 0;  // screen top of the next row
  float pending = 0;
  static OffScreenSpacer at_cursor();
  bool below_screen() const { return y > clip_bottom; }
  bool off_screen(float height) const { return y > clip_bottom || y + height < clip_top; }
  void skip(float height) {
    pending += height;
    y += height;
  }
  void flush();
};

// Estimated height of a line from its character count at a monospace advance.
float estimate_line_height(std::string_view text, float char_advance, float wrap_width, float line_height);

}  // namespace drav::block_view
