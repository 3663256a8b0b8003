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
class GalleyHitText final : public RowHitText {
 public:
  explicit GalleyHitText(std::shared_ptr<const ui::Galley> galley) : galley_(std::move(galley)) {}
  std::uint64_t char_at(float x, float y) const override;
  std::uint64_t end_char() const override;
  const ui::Galley& galley() const { return *galley_; }

 private:
  std::shared_ptr<const ui::Galley> galley_;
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
                           const ui::Rect& rect, const std::shared_ptr<const ui::Galley>& galley);

// Paints this row's part of the selected range behind its text (origin: where the text is).
void paint_row_selection(const OutputSelection& selection, std::uint64_t block_id,
                         std::optional<std::uint64_t> row, const ui::Galley& galley, ui::Vec2 origin, float gap);

// The rectangles paint_row_selection fills, relative to the galley's origin.
std::vector<ui::Rect> row_selection_rects(const std::optional<std::pair<TextPosition, TextPosition>>& range,
                                          std::uint64_t block_id, std::optional<std::uint64_t> row,
                                          const ui::Galley& galley, float gap);

}  // namespace drav::block_view
