#pragma once
// A horizontal row for immediate-mode layout that wraps: each item is measured first, then
// placed beside the previous one with the row's spacing, or at the start of a new line when
// it would pass the region's right edge. Items are centred vertically on lines whose initial
// height is the interactive row height.
#include "drav/ui/painter.h"

namespace drav::ui {

class FlowRow {
 public:
  // Starts at the current cursor of the current window; `spacing` is the gap between items.
  explicit FlowRow(float spacing = 8.0f, bool right_to_left = false);
  ~FlowRow();
  FlowRow(const FlowRow&) = delete;
  FlowRow& operator=(const FlowRow&) = delete;

  // Reserves room for an item of this size and returns its rectangle (centred on the line).
  // The item itself is registered by the caller (hover_item, or nothing for plain paint).
  Rect place(Vec2 size);
  void set_spacing(float spacing) { spacing_ = spacing; }

  // A nested block (a column of lines) that takes the rest of the current line: begin_block
  // moves the cursor there and returns the width left; end_block takes the block's extent.
  float begin_block();
  void end_block();

  float left() const { return left_; }
  float right() const { return right_; }

 private:
  float spacing_;
  bool rtl_;
  float left_ = 0, right_ = 0;
  float line_top_ = 0, line_height_ = 0;
  float cursor_x_ = 0;  // next item's near edge
  bool line_empty_ = true;
  float start_y_ = 0, bottom_ = 0;
  float block_x_ = 0;
  bool ended_ = false;
  void new_line();
  void finish();
};

}  // namespace drav::ui
