/*
 * Carries short texts from the platform's process-wide list to a toast at the top centre of the
 * main viewport. A text passes through two slots of the WindowNotice: pending, where the newest
 * wins, then shown, which lasts for kWindowToastLife. Expiry is only noticed when
 * visible_window_toast runs, so drawing keeps asking for further frames.
 */
#include "app/window/toasts.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "drav/platform/opener.h"
#include "drav/ui/color.h"
#include "drav/ui/font_atlas.h"
#include "drav/ui/repaint.h"

namespace drav::app {

void push_toast(std::string text) { platform::push_toast(std::move(text)); }
void push_toast_text(std::string_view text) { platform::push_toast(std::string(text)); }
std::vector<std::string> take_toasts() { return platform::take_toasts(); }

void absorb_toasts(WindowNotice& notice, std::vector<std::string> texts) {
  // Texts A, B and C leave C pending; an empty list leaves an earlier pending text in place.
  for (std::string& t : texts) notice.pending = std::move(t);
}

void promote_notice(WindowNotice& notice, std::chrono::steady_clock::time_point now) {
  if (!notice.pending) return;
  // A toast still on display is replaced at once, and the new one gets its full time.
  notice.shown = std::move(notice.pending);
  notice.pending.reset();
  notice.shown_at = now;
}

std::optional<std::string> visible_window_toast(WindowNotice& notice,
                                                std::chrono::steady_clock::time_point now) {
  if (!notice.shown) return std::nullopt;
  // The comparison is strict, so a toast aged exactly 3000 ms still shows. A shown text without a
  // time counts as expired.
  if (!notice.shown_at || now - *notice.shown_at > kWindowToastLife) {
    notice.shown.reset();
    notice.shown_at.reset();
    return std::nullopt;
  }
  return notice.shown;
}

// A window 1000 wide gives 550; below 400 the floor of 220 takes over.
float window_toast_wrap_width(float window_width) { return std::max(0.55f * window_width, 220.0f); }

void draw_window_toast(std::string_view text) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float wrap = window_toast_wrap_width(vp->Size.x);
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + 48.0f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.0f));
  ImGui::SetNextWindowBgAlpha(1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14.0f, 8.0f));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::card_fill_color().packed());
  ImGui::PushStyleColor(ImGuiCol_Border, ui::border_color().packed());
  ImGui::PushStyleColor(ImGuiCol_Text, ui::strong_text_color().packed());
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                 ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoInputs;
  if (ImGui::Begin("##window_toast", nullptr, flags)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImFont* font = ui::font_for(ui::proportional_font(12.5f));
    if (font) ImGui::PushFont(font);
    const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size(), false, wrap);
    // The wrap position is local to the window, hence the added cursor X. Using the measured width
    // lets a short toast's window shrink to its text.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::min(size.x, wrap));
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    if (font) ImGui::PopFont();
  }
  // End must run even when Begin returned false, and the pops must match the three colours and
  // three style variables pushed above.
  ImGui::End();
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar(3);
  ui::request_repaint_after(std::chrono::milliseconds(250));
}

}  // namespace drav::app
