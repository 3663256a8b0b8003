#pragma once
// Rows of the block view that take part in text selection: each drawn row registers itself,
// turns the pointer input it gets into at most one selection event and paints its share of
// the selected range.
#include <cstdint>
#include <memory>
#include <optional>

#include "block_view/select/selection.h"
#include "drav/ui/text_layout.h"

namespace drav::block_view {

// The toolkit's laid-out text as the pane's hit test sees it.
// `char_base`: the character of the line the galley's text starts at (a piece of a long line).
class GalleyHitText final : public RowHitText {
 public:
  explicit GalleyHitText(std::shared_ptr<const ui::Galley> galley, std::uint64_t char_base = 0)
      : galley_(std::move(galley)), char_base_(char_base) {}
  std::uint64_t char_at(float x, float y) const override;
  std::uint64_t end_char() const override;
  const ui::Galley& galley() const { return *galley_; }

 private:
  std::shared_ptr<const ui::Galley> galley_;
  std::uint64_t char_base_ = 0;
};

// Which part of its line a drawn galley holds: a very long line is laid out in pieces, each
// its own galley, so that only the pieces on screen are laid out.
struct RowPiece {
  std::uint64_t char_base = 0;  // the line's character the piece starts at
  bool line_end = true;         // the piece ends where the line does
};

// The character under a point relative to the galley: the nearest row (the first on ties),
// then the first glyph whose right edge lies beyond x, else the row's last glyph.
std::uint64_t char_under_point(const ui::Galley& galley, ui::Vec2 point);

// The glyph strictly under a point (row extent inclusive, glyph [x, x + advance)); none
// between rows or past a row's glyphs.
std::optional<std::uint64_t> glyph_at_point(const ui::Galley& galley, ui::Vec2 point);

struct RowResponse {
  bool hovered = false;
  bool clicked = false;        // a primary click this frame
  bool plain_click = false;    // a single primary click (not double or triple)
  bool dragging = false;
};

// Registers one drawn row (row none: the command row) whose text is painted at rect.min.
RowResponse selectable_row(OutputSelection& selection, std::uint64_t block_id, std::optional<std::uint64_t> row,
                           const ui::Rect& rect, const std::shared_ptr<const ui::Galley>& galley,
                           RowPiece piece = {});

// Paints this row's part of the selected range behind its text (origin: where the text is).
void paint_row_selection(const OutputSelection& selection, std::uint64_t block_id,
                         std::optional<std::uint64_t> row, const ui::Galley& galley, ui::Vec2 origin, float gap,
                         RowPiece piece = {});

// The rectangles paint_row_selection fills, relative to the galley's origin.
std::vector<ui::Rect> row_selection_rects(const std::optional<std::pair<TextPosition, TextPosition>>& range,
                                          std::uint64_t block_id, std::optional<std::uint64_t> row,
                                          const ui::Galley& galley, float gap, RowPiece piece = {});

}  // namespace drav::block_view
