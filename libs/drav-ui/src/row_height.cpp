/*
 * Gives interactive rows the height ImGui uses for its framed widgets.
 */
#include "drav/ui/row_height.h"

#include <imgui.h>

namespace drav::ui {

float interactive_row_height() { return ImGui::GetFrameHeight(); }

}  // namespace drav::ui
