/*
 * Draws the about window: the wordmark, a version row with a copy button, the update channel, the
 * processor and a tagline, centred by hand in one fixed column. The caller owns the open flag and
 * calls in every frame; Escape or a click on the backdrop clears it, and nothing more is drawn in
 * that frame.
 */
#include "app/chrome/small_windows.h"

#include <imgui.h>

#include <algorithm>

#include <fmt/format.h>

#include "app/chrome/external_open.h"
#include "app/chrome/window_openers.h"
#include "app/dialogs/about_text.h"
#include "app/dialogs/dialog_frame.h"
#include "app/dialogs/wordmark.h"
#include "app/settings_view/mod.h"
#include "drav/ui/color.h"
#include "drav/ui/fonts.h"
#include "drav/ui/widgets.h"
#include "settings/settings_store.h"
#include "version.h"

namespace drav::app {
namespace {

constexpr float kAboutColumn = 240.0f;

// One centred line at `size` points in the muted colour.
void centred_muted(std::string_view text, float size) {
  ui::FontScope f(ui::proportional_font(size));
  const float w = ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
  // Text 100 wide moves 70 to the right in the column of 240; text wider than the column starts at
  // its left edge.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max((kAboutColumn - w) * 0.5f, 0.0f));
  ImGui::PushStyleColor(ImGuiCol_Text, ui::muted_text_color().packed());
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
}

// Version and copy glyph are measured together with the spacing between them, so the pair is
// centred as one unit.
void about_version_row(bool beta) {
  ui::FontScope f(ui::proportional_font(12));
  const std::string v = fmt::format("v{}", version());
  // ImGui shows only what comes before the ## and uses the whole string for the button's id, which
  // is why the width is measured from the glyph alone.
  const char* kCopy = "\u29C9##about_copy";
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  const float w = ImGui::CalcTextSize(v.c_str()).x + gap + ImGui::CalcTextSize("\u29C9").x;
  const float left = ImGui::GetCursorPosX();
  ImGui::SetCursorPosX(left + std::max((kAboutColumn - w) * 0.5f, 0.0f));
  ImGui::PushStyleColor(ImGuiCol_Text, ui::muted_text_color().packed());
  ImGui::TextUnformatted(v.c_str());
  ImGui::SameLine();
  // A packed colour of 0 is fully transparent, so the button looks like plain text until it is
  // hovered.
  ImGui::PushStyleColor(ImGuiCol_Button, 0);
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ui::hover_fill_color().packed());
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, ui::hover_fill_color().packed());
  // Without frame padding the button is exactly as wide as its glyph, as the centring above
  // assumes.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
  if (ImGui::Button(kCopy)) ImGui::SetClipboardText(about_copy_text(version(), beta, build_arch_name()).c_str());
  if (ImGui::IsItemHovered()) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    // The tooltip flag brings in ImGui's own tooltip delay, while the hand cursor shows at once.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip)) ImGui::SetTooltip("Copy version");
  }
  ImGui::PopStyleVar();
  // Four colours: the text colour pushed before the version, then the three for the button.
  ImGui::PopStyleColor(4);
}

void about_window_contents() {
  const bool beta = settings::settings_snapshot()->beta_updates;
  const ImVec2 top = ImGui::GetCursorScreenPos();
  // Reserves the wordmark's box; the mark is then placed by its centre, 120 across and 20 down
  // from the saved corner.
  ImGui::Dummy(ImVec2(kAboutColumn, 40));
  (void)wordmark_texture({top.x + kAboutColumn * 0.5f, top.y + 20}, 40);
  ImGui::Dummy(ImVec2(0, 14 - ImGui::GetStyle().ItemSpacing.y));
  about_version_row(beta);
  centred_muted(beta ? "Beta channel" : "Stable channel", 11);
  // The build and the processor it runs on do not change while the program runs.
  static const std::string arch = build_arch_name();
  centred_muted(arch, 11);
  ImGui::Dummy(ImVec2(0, 2));
  centred_muted("A terminal and an AI coding agent in one window.", 11);
}

}  // namespace

void show_about_window(bool& open, bool escape) {
  if (!open) return;
  if (escape) {
    open = false;
    return;
  }
  if (modal_backdrop("##about_backdrop")) {
    open = false;
    return;
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const DialogArea area{"##about_window", DialogLayer::Foreground,
                        {vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f}, {0.5f, 0.5f}};
  show_styled_window(area, dialog_frame_style(DialogKind::About), [] { about_window_contents(); });
}

}  // namespace drav::app
