/*
 * Places an interactive rectangle in the current ImGui window and reports whether it is visible
 * and hovered, without making it a keyboard navigation stop. The hover test is skipped for a
 * clipped item, so hovered then keeps its default.
 */
#include "drav/ui/hover_item.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace drav::ui {

HoverItem add_hover_item(Rect r, std::uint32_t id) {
  const ImRect bb(ImVec2(r.min.x, r.min.y), ImVec2(r.max.x, r.max.y));
  HoverItem out;
  out.visible = ImGui::ItemAdd(bb, id, nullptr, ImGuiItemFlags_NoNav);
  if (out.visible) out.hovered = ImGui::ItemHoverable(bb, id, ImGuiItemFlags_NoNav);
  return out;
}

// ItemSize moves the cursor on, so the position is read first.
HoverItem hover_item(Vec2 size, std::uint32_t id, Rect* out) {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const Rect r{{pos.x, pos.y}, {pos.x + size.x, pos.y + size.y}};
  ImGui::ItemSize(ImVec2(size.x, size.y));
  if (out) *out = r;
  return add_hover_item(r, id);
}

}  // namespace drav::ui
