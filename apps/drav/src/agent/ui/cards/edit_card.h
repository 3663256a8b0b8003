#pragma once
// What an edit writes, shown before the user allows it: the count pills and caption, the
// scrolled list of changed lines (only the visible rows are laid out), and the short diff of
// the "Write file" card.
#include <cstdint>
#include <span>
#include <string_view>

#include "agent/ui/cards/card_rules.h"
#include "drav/ui/painter.h"

namespace drav::relay {
struct EditPreview;
struct PreviewRow;
}  // namespace drav::relay

namespace drav::agent {

struct DiffLine;

void draw_edit_write_preview(std::uint32_t id, const relay::EditPreview& preview);
void draw_edit_preview_header(const relay::EditPreview& preview);
void draw_count_pill(std::string_view text, ui::Rgba fill, ui::Rgba text_colour);
// Returns the rows laid out in this frame.
RowRange draw_edit_preview_rows(std::uint32_t id, std::span<const relay::PreviewRow> rows);

// Rows first to end − 1, each the full width and 16 points high.
void draw_diff_rows(std::span<const relay::PreviewRow> rows, std::size_t first, std::size_t end);
// Under the card header `header`, at the fold's opacity: at most 24 lines and the note.
void draw_write_diff(float opacity, ui::Rect header, std::span<const DiffLine> lines);

}  // namespace drav::agent
