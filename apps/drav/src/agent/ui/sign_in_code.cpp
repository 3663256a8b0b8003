#include "agent/ui/sign_in_code.h"

#include <imgui.h>

#include "drav/ui/color.h"
#include "drav/ui/fonts.h"
#include "drav/ui/painter.h"
#include "drav/ui/widgets.h"

namespace drav::relay {

void draw_sign_in_code(std::string_view text, ui::Painter* painter) {
  const ui::FontId font = ui::proportional_font(kSignInCodeSize);
  ui::DrawListPainter window = ui::window_painter();
  ui::Painter& p = painter ? *painter : window;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float w = ui::text_width(text, font);
  const float h = kSignInCodeSize;
  ImGui::Dummy(ImVec2(w, h));
  // Read at every draw, so a theme change shows in the next frame.
  p.text({at.x + w * 0.5f, at.y + h * 0.5f}, text, font, ui::accent_color());
}

}  // namespace drav::relay
