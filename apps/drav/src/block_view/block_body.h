#pragma once
// One block inside its card: metadata row with the action buttons, command row, filter bar and
// output.
#include <cstdint>
#include <optional>
#include <utility>

#include "block_view/filter.h"
#include "block_view/menu.h"
#include "block_view/select/selection.h"
#include "drav/shell/block.h"
#include "drav/ui/color.h"
#include "drav/ui/glyphs.h"
#include "drav/ui/painter.h"

namespace drav::block_view {

struct BlockCacheEntry;

struct BlockBodyInputs {
  const shell::CommandBlock& block;
  bool& filter_open;
  BlockFilter& filter;
  bool selected = false;
  bool bookmarked = false;
  bool agent_block = false;
  bool running = false;
  ui::Rgba accent;
  OutputSelection& selection;
  BlockCacheEntry& entry;
  float font_size = 15;
  bool compact = false;
  float width = 0;  // the body's full width
  const ChordLabel* chord_label = nullptr;  // for the more menu's split entries
};

struct BlockBodyResult {
  BlockMenuAction action = MenuNone{};
  bool row_clicked = false;  // a single primary click on one of its text rows
  std::optional<std::pair<float, float>> bar_span;  // the filter bar's top and bottom on screen, when drawn
};

BlockBodyResult draw_block_body(const BlockBodyInputs& in);

// Whether the body shows its metadata row.
bool shows_meta_row(const shell::CommandBlock& block, bool selected, bool agent_block, bool compact);

BlockMenuAction block_meta_row(const shell::CommandBlock& block, bool selected, bool bookmarked, bool& filter_open,
                               float width, const ChordLabel* chord_label = nullptr);
void block_action_buttons(const shell::CommandBlock& block, bool bookmarked, BlockMenuAction& slot,
                          bool& filter_open, const ChordLabel* chord_label = nullptr);
// A 20 × 20 clickable square painting one icon into its middle 10 × 10.
using IconPainter = void (*)(ui::Painter&, const ui::Rect& area, ui::Rgba color);
ui::Response block_icon_button(const char* id, bool active, IconPainter icon);

// The icons, painted into the 10 × 10 area with 1.2-point strokes.
void paint_more_icon(ui::Painter& p, const ui::Rect& area, ui::Rgba color);
void paint_filter_icon(ui::Painter& p, const ui::Rect& area, ui::Rgba color);
void paint_save_icon(ui::Painter& p, const ui::Rect& area, ui::Rgba color);
void paint_attach_icon(ui::Painter& p, const ui::Rect& area, ui::Rgba color);

// Returns whether one of its rows got a single primary click.
bool block_command_row(const BlockBodyInputs& in);

}  // namespace drav::block_view
