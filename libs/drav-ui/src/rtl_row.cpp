/*
 * Lays items out from the right edge leftwards, centred vertically, with spacing before each item
 * but the first.
 */
#include "drav/ui/rtl_row.h"

#include <imgui.h>

namespace drav::ui {

Rect RightToLeftRow::place(Vec2 size) {
  if (!first_) right_ -= spacing_;
  first_ = false;
  const Rect r{{right_ - size.x, centre_y_ - size.y * 0.5f}, {right_, centre_y_ + size.y * 0.5f}};
  right_ = r.min.x;
  ImGui::SetCursorScreenPos(ImVec2(r.min.x, r.min.y));
  return r;
}

}  // namespace drav::ui
