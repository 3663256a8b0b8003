/*
 * Draws the folder access help as a modal panel in the middle of the main viewport, over a
 * backdrop that takes clicks. It is immediate-mode code: the caller runs the draw function once a
 * frame while the panel is up, and the returned bool is the only record of the user closing it.
 * Nothing is remembered here between frames. Drawing does not store the acknowledgement, so a
 * caller that gets false has to ask for that separately.
 */
#include "app/chrome/permissions_window.h"

#include <imgui.h>

#include "app/chrome/external_open.h"
#include "app/chrome/window_openers.h"
#include "app/dialogs/dialog_frame.h"
#include "drav/ui/color.h"
#include "drav/ui/widgets.h"
#include "settings/data_dirs.h"

namespace drav::app {
namespace {

// The wrap position is window-local, so the cursor's x is added to get lines at most 430 wide
// wherever the paragraph starts. The text must end in a null character; the title qualifies
// although it is a string_view, because it views a whole literal.
void paragraph(const char* text, float size, ui::Rgba colour) {
  ui::FontScope f(ui::proportional_font(size));
  ImGui::PushStyleColor(ImGuiCol_Text, colour.packed());
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 430);
  ImGui::TextUnformatted(text);
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

}  // namespace

void open_full_disk_access_settings() {
  // The settings page is a macOS one; here a program named `open` is absent or an unrelated
  // tool, so nothing is started.
}

void acknowledge_permissions_setup() { write_permissions_ack(settings::config_dir()); }

bool show_permissions_setup(bool escape) {
  using ui::themed;
  // The backdrop call stands first so that it still runs in a frame where Escape is pressed. A
  // false result does not stop the drawing below: the panel is completed once more and the caller
  // drops it afterwards.
  bool open = !modal_backdrop("##permissions_backdrop", 150) && !escape;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const DialogArea area{"##permissions_setup", DialogLayer::Tooltip,
                        {vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f}, {0.5f, 0.5f}};
  // Modal over its veil: it takes the keyboard.
  ImGui::SetNextWindowFocus();
  show_styled_window(area, dialog_frame_style(DialogKind::PermissionsSetup), [&] {
    paragraph(kPermissionsSetupTitle.data(), 15, ui::strong_text_color());
    // As wide as the paragraphs' wrap width, so the contents stay 430 wide even where the text
    // lines break shorter.
    ImGui::Dummy(ImVec2(430, 10));
    paragraph(
        "Drav's agent reads, edits, and runs commands directly in your files. On macOS that means the system asks for "
        "access folder-by-folder. Granting Drav Full Disk Access once avoids the repeated prompts.",
        12, ui::muted_text_color());
    ImGui::Dummy(ImVec2(0, 8));
    paragraph(
        "This is optional \u2014 Drav works fine without it (you'll just approve folders as you go). Drav can't grant "
        "the permission itself; the button below only opens the System Settings pane, where you toggle Drav on.",
        11, themed(ui::Rgba{87, 89, 95, 235}, ui::Rgba{143, 143, 143, 235}));
    ImGui::Dummy(ImVec2(0, 8));
    paragraph(
        "Note: while Drav is unsigned (beta), macOS may drop this grant after an update, so you might need to "
        "re-enable it. A signed release fixes that for good.",
        10.5f, themed(ui::Rgba{76, 78, 82, 204}, ui::Rgba{124, 124, 124, 204}));
    ImGui::Dummy(ImVec2(0, 16));
    ui::FontScope f(ui::proportional_font(12));
    const ui::Rgba green = themed(ui::rgb(15, 110, 42), ui::rgb(180, 250, 114));
    // Idle, hovered and pressed share one green, which leaves the hand cursor as the sign of
    // hovering.
    ImGui::PushStyleColor(ImGuiCol_Button, green.packed());
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, green.packed());
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, green.packed());
    ImGui::PushStyleColor(ImGuiCol_Text, themed(ui::rgb(255, 255, 255), ui::rgb(5, 5, 5)).packed());
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 6.0f);
    if (ImGui::Button("Open Permissions Settings")) open_full_disk_access_settings();
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(4);
    ImGui::SameLine(0, 10);
    ImGui::PushStyleColor(ImGuiCol_Button, ui::control_fill_color().packed());
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ui::control_fill_color().packed());
    ImGui::PushStyleColor(ImGuiCol_Text, ui::strong_text_color().packed());
    ImGui::PushStyleColor(ImGuiCol_Border, ui::control_border_color().packed());
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 6.0f);
    // The border colour pushed above only shows with a frame border size above zero.
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    if (ImGui::Button("Got it")) open = false;
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(4);
  });
  return open;
}

}  // namespace drav::app
