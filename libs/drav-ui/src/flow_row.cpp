/*
 * Lays out items along a line in either direction within the content width available at
 * construction, wrapping when one does not fit. place() only computes a rectangle and moves the
 * row's own cursor; begin_block() and end_block() pair around toolkit widgets, whose measured
 * group moves it instead. The toolkit's layout gets the row's extent in finish(), which the
 * destructor also calls.
 */
#include "drav/ui/flow_row.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "drav/ui/row_height.h"

namespace drav::ui {

FlowRow::FlowRow(float spacing, bool right_to_left) : spacing_(spacing), rtl_(right_to_left) {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  left_ = pos.x;
  right_ = pos.x + std::max(0.0f, ImGui::GetContentRegionAvail().x);
  start_y_ = bottom_ = line_top_ = pos.y;
  line_height_ = interactive_row_height();
  cursor_x_ = rtl_ ? right_ : left_;
}

FlowRow::~FlowRow() { finish(); }

void FlowRow::new_line() {
  line_top_ = bottom_ + ImGui::GetStyle().ItemSpacing.y;
  line_height_ = interactive_row_height();
  cursor_x_ = rtl_ ? right_ : left_;
  line_empty_ = true;
}

Rect FlowRow::place(Vec2 size) {
  const float gap = line_empty_ ? 0.0f : spacing_;
  const bool fits = rtl_ ? cursor_x_ - gap - size.x >= left_ : cursor_x_ + gap + size.x <= right_;
  // An item too wide for an empty line stays there and overflows, as wrapping would gain no room.
  if (!fits && !line_empty_) new_line();
  // Taken again because a wrap empties the line, which drops the gap.
  const float g = line_empty_ ? 0.0f : spacing_;
  line_height_ = std::max(line_height_, size.y);
  const float x = rtl_ ? cursor_x_ - g - size.x : cursor_x_ + g;
  // A 16-pixel item on a 24-pixel line starts 4 down; items placed earlier stay put when a taller
  // one raises the line.
  const float y = line_top_ + (line_height_ - size.y) * 0.5f;
  cursor_x_ = rtl_ ? x : x + size.x;
  line_empty_ = false;
  bottom_ = std::max(bottom_, line_top_ + line_height_);
  return Rect{{x, y}, {x + size.x, y + size.y}};
}

float FlowRow::begin_block() {
  const float gap = line_empty_ ? 0.0f : spacing_;
  block_x_ = cursor_x_ + gap;
  // With 30 pixels left, a block wraps unless its line is empty.
  if (right_ - block_x_ < 40.0f && !line_empty_) {
    new_line();
    block_x_ = cursor_x_;
  }
  ImGui::SetCursorScreenPos(ImVec2(block_x_, line_top_));
  ImGui::BeginGroup();
  return std::max(0.0f, right_ - block_x_);
}

void FlowRow::end_block() {
  ImGui::EndGroup();
  const ImVec2 mn = ImGui::GetItemRectMin(), mx = ImGui::GetItemRectMax();
  cursor_x_ = std::max(block_x_, mx.x);
  line_height_ = std::max(line_height_, mx.y - line_top_);
  bottom_ = std::max(bottom_, std::max(mx.y, mn.y));
  line_empty_ = false;
}

void FlowRow::finish() {
  // Keeps the destructor from adding the extent twice after an explicit call.
  if (ended_) return;
  ended_ = true;
  // One item of the row's full extent, so the next widget starts below the row.
  ImGui::SetCursorScreenPos(ImVec2(left_, start_y_));
  ImGui::ItemSize(ImVec2(std::max(0.0f, cursor_x_ - left_), std::max(0.0f, bottom_ - start_y_)));
}

}  // namespace drav::ui
