// A window whose one draw list holds far more than 16-bit indices reach: a strip of 18,000
// one-point squares, then four coloured squares whose vertices all lie past 65,536.
#include <imgui.h>

#include "ui_shot.h"

namespace {

constexpr ImU32 kSquares[4] = {IM_COL32(230, 40, 40, 255), IM_COL32(40, 200, 60, 255), IM_COL32(40, 80, 230, 255),
                               IM_COL32(240, 200, 30, 255)};

void many_vertices(drav::shot::ShotContext& ctx) {
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 o = ImGui::GetWindowPos();
  for (int i = 0; i < 18000; ++i) {
    const float x = o.x + 20 + float(i % 1000), y = o.y + 20 + float(i / 1000) * 2;
    list->AddRectFilled(ImVec2(x, y), ImVec2(x + 1, y + 1), IM_COL32(255, 255, 255, 255));
  }
  ctx.mark("vertices", float(list->VtxBuffer.Size), 0);
  for (int k = 0; k < 4; ++k) {
    const float x = o.x + 60 + float(k) * 200, y = o.y + 300;
    list->AddRectFilled(ImVec2(x, y), ImVec2(x + 120, y + 120), kSquares[k]);
    ctx.mark("square" + std::to_string(k), x + 60 - o.x, y + 60 - o.y);
  }
  // Where a wrapped index would land: under the strip, never drawn on.
  ctx.mark("blank", 500, 150);
}

const bool many_vertices_registered = [] {
  drav::shot::register_scene("many-vertices", many_vertices);
  return true;
}();

}  // namespace
