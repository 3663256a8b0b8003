// The overlay drawn while files hover over the window: what a drop would do, over a dimmed
// window inside an accent frame.
#include <imgui.h>

#include <algorithm>

#include "app/chrome/window_openers.h"
#include "app/window/frame_loop.h"
#include "app/window/pane_intents.h"
#include "app/services/text_into_panes.h"
#include "drav/ui/color.h"
#include "drav/ui/font_atlas.h"
#include "drav/ui/widgets.h"

namespace drav::app {
namespace {

// When several views are open the first match wins. dropped_files_step tests them in the same
// order, so the overlay and the notice after the drop speak of the same view; keep the two in
// step.
CoveringView covering_view(const App& app) {
  if (settings_page_covers_panes(app)) return CoveringView::Settings;
  if (app.window.runs_dashboard_open) return CoveringView::RunsDashboard;
  if (app.code_review) return CoveringView::CodeReview;
  return CoveringView::None;
}

// Here y is the top of the text. Measuring stops at the given width, and the offset is held at
// zero or more, so text too long to centre starts at the left edge.
void centred_text(ImDrawList* dl, ImFont* font, float size, float left, float width, float y, ImU32 colour,
                  const std::string& text) {
  if (!font) font = ImGui::GetFont();
  const ImVec2 extent = font->CalcTextSizeA(size, width, 0.0f, text.c_str());
  dl->AddText(font, size, ImVec2(left + std::max(0.0f, (width - extent.x) * 0.5f), y), colour, text.c_str());
}

}  // namespace

// Draws on the foreground list, which ImGui paints above its windows, and leaves the app's state
// as it was.
void draw_drop_overlay(App& app, int files) {
  if (files <= 0) return;
  Pane* pane = active_pane(app);
  const DropOverlayText words =
      drop_overlay_text(covering_view(app), pane && is_plain_agent_conversation(*pane), std::size_t(files));
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  if (vp->Size.x <= 0 || vp->Size.y <= 0) return;
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  const ImVec2 min = vp->Pos;
  const ImVec2 max(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y);
  dl->AddRectFilled(min, max, IM_COL32(0, 0, 0, 0xA8));
  const ImVec2 fmin(min.x + 28.0f, min.y + 28.0f);
  const ImVec2 fmax(max.x - 28.0f, max.y - 28.0f);
  const ui::Rgba border =
      ui::themed(ui::premultiplied(0x02, 0x20, 0xD5, 0xD9), ui::premultiplied(0x6E, 0x7D, 0xD9, 0xD9));
  dl->AddRect(fmin, fmax, border.packed(), 16.0f, 0, 1.5f);
  const float width = std::max(0.0f, fmax.x - fmin.x);
  // The title starts 36% down the frame, but at least 80 below its top: a frame 744 high gives
  // about 268, one 144 high would give 52 and gets 80.
  float y = fmin.y + std::max(0.36f * (fmax.y - fmin.y), 80.0f);
  centred_text(dl, ui::font_for(ui::bold_font(28.0f)), 28.0f, fmin.x, width, y, ImGui::GetColorU32(ImGuiCol_Text),
               words.title);
  y += 28.0f + 10.0f;
  if (!words.subtitle.empty()) {
    const ui::Rgba sub = ui::themed(ui::rgb(0x33, 0x35, 0x3B), ui::rgb(0xC8, 0xC8, 0xC8));
    centred_text(dl, ui::font_for(ui::proportional_font(14.0f)), 14.0f, fmin.x, width, y, sub.packed(),
                 words.subtitle);
  }
}

}  // namespace drav::app
