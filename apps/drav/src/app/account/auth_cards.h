#pragma once
// What the signed-out conversations card and the sign-in card share: Escape and the floating
// frame they are drawn in.
#include <imgui.h>

#include "app/window/frame_loop.h"
#include "drav/ui/color.h"

namespace drav::app {

// Takes every Escape press out of the frame's input; true when there was one.
bool take_escape(FrameEnv& env);

struct CardFrame {
  ui::Rgba fill, border;
  float rounding;
  ImVec2 padding;
};

// A floating card in the tooltip layer, above the backdrops and every other window; call
// ImGui::End() after its contents.
void begin_card(const char* id, const CardFrame& frame, ImGuiWindowFlags extra = 0);

}  // namespace drav::app
