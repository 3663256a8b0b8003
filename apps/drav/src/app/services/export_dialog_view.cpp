// Drawing of the export window: the options, the wait while the archive is written, and the
// outcome with its buttons.
#include <imgui.h>

#include <utility>

#include "app/chrome/external_open.h"
#include "app/dialogs/dialog_frame.h"
#include "app/services/export_dialog.h"
#include "app/settings_view/widgets.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/ui/color.h"
#include "drav/ui/fonts.h"
#include "drav/ui/widgets.h"
#include "drav/ui/repaint.h"

namespace drav::app {

namespace {

// The dialog holds its contents at this width and wraps its long texts at the same one, so the two
// stay in step.
constexpr float kContentWidth = 420.0f;

ui::Rgba strong() { return ui::strong_text_color(); }
ui::Rgba muted() { return ui::muted_text_color(); }

// A wrap width of 0 is passed for texts that stay on one line, such as the heading.
void text_at(std::string_view text, ui::FontId font, ui::Rgba colour, bool wrap) {
  sheet_text(text, font, colour, wrap ? kContentWidth : 0);
}

void space(float h) { sheet_space(h); }

// The role name is pushed as an ImGui id scope around the button. The click is kept in a local so
// that PopID runs before the return, because ImGui needs every push matched by a pop.
bool export_button(const char* kind, std::string_view label, bool primary) {
  ImGui::PushID(kind);
  const bool clicked = hover_text_button(label, label, primary, true).clicked;
  ImGui::PopID();
  return clicked;
}

}  // namespace

bool export_primary_button(std::string_view label) { return export_button("export_primary", label, true); }
bool export_secondary_button(std::string_view label) { return export_button("export_secondary", label, false); }

// Writes to the action only on a click, so a frame without one leaves the caller's value as it
// was. Confirm carries both ticks as they stand at that moment.
void export_confirm_buttons(const ExportDialog& d, ExportAction& action) {
  if (export_primary_button("Choose where to save\u2026"))
    action = {ExportActionKind::Confirm, d.mask_secrets, d.replace_paths, {}};
  ImGui::SameLine(0, 10);
  if (export_secondary_button("Cancel")) action = {ExportActionKind::Close, false, false, {}};
}

ExportAction export_options_panel(ExportDialog& d) {
  ExportAction action;
  // A value that is not blank confirms before any option is drawn, with the ticks at their present
  // values. The frame step answers Confirm by moving the dialog to Writing, so this panel does not
  // run again on the next frame.
  if (const char* v = std::getenv("DRAV_TEST_EXPORT_CONFIRM"); v && !core::trim(v).empty())
    return {ExportActionKind::Confirm, d.mask_secrets, d.replace_paths, {}};
  text_at("One .zip with everything Drav saw and did here: your prompts, Drav's replies and thoughts, every tool call "
          "and its output, diffs, approvals, and a per-turn table of model, routing and context. Nothing is uploaded.",
          ui::proportional_font(12), muted(), true);
  space(12);
  {
    ui::FontScope f(ui::proportional_font(12));
    // The boxes keep an outline on the sheet's own fill.
    ImGui::PushStyleColor(ImGuiCol_Text, strong().packed());
    push_sheet_control_colours();
    // ImGui does not show the part after the two hash marks. The box writes straight into the
    // dialog, which is how a tick outlives the frame.
    ImGui::Checkbox("Mask secret-looking strings (keys, tokens)##export_mask", &d.mask_secrets);
    ImGui::Checkbox("Replace absolute paths and your home folder##export_paths", &d.replace_paths);
    // Popped in the reverse order of the pushes, as ImGui's colour stack takes off the latest
    // entry first.
    pop_sheet_control_colours();
    ImGui::PopStyleColor();
  }
  space(6);
  text_at("Both are off by default so the export is exactly what Drav recorded. Whichever you tick, README.txt says how "
          "many things it changed.",
          ui::proportional_font(10.5f), ui::themed(ui::Rgba{81, 82, 88, 217}, ui::Rgba{132, 132, 132, 217}), true);
  space(16);
  export_confirm_buttons(d, action);
  return action;
}

// Reveal carries the folder and Copy path the file: for /tmp/a/chat.zip they are /tmp/a and the
// whole path. A bare file name has no parent and so gets no Reveal. Results of another kind offer
// Close alone.
void export_result_buttons(const ExportResult& r, ExportAction& action) {
  if (r.kind == ExportResultKind::Exported) {
    if (r.path.has_parent_path()) {
      if (export_primary_button("Reveal")) action = {ExportActionKind::Reveal, false, false, r.path.parent_path()};
      ImGui::SameLine(0, 10);
    }
    if (export_secondary_button("Copy path")) action = {ExportActionKind::CopyPath, false, false, r.path};
    ImGui::SameLine(0, 10);
  }
  if (export_secondary_button("Close")) action = {ExportActionKind::Close, false, false, {}};
}

ExportAction export_result_view(const ExportResult& r) {
  ExportAction action;
  text_at(export_result_message(r), ui::proportional_font(12), strong(), true);
  space(14);
  export_result_buttons(r, action);
  return action;
}

ExportAction export_dialog(ExportDialog& d) {
  hold_contents_width(kContentWidth);
  text_at("Export conversation", ui::bold_font(16), strong(), false);
  space(4);
  text_at(core::truncate_chars(d.title, 70), ui::proportional_font(11.5f), muted(), false);
  space(12);
  switch (d.state) {
    case ExportState::Options: return export_options_panel(d);
    case ExportState::Writing:
      text_at("Writing the archive\u2026", ui::proportional_font(12), muted(), false);
      // This state has no button to click, so a repaint with no delay is asked for to keep the
      // frames coming until the state changes.
      ui::request_repaint_after(std::chrono::milliseconds(0));
      return {};
    case ExportState::Done: break;
  }
  // Done without a stored result draws just the heading and reports no action.
  return d.result ? export_result_view(*d.result) : ExportAction{};
}

ExportAction show_export_window(ExportDialog& d, bool escape) {
  ExportAction action;
  const bool writing = d.state == ExportState::Writing;
  const bool veil = modal_backdrop("##export_veil", 150);
  // The exchange reads and clears the flag together, so just the first frame drawn after opening
  // ignores the veil.
  if (std::exchange(d.just_opened, false)) {
    // The click that opened the dialog is not a click on its veil.
  } else if (veil && !writing) {
    action.kind = ExportActionKind::Close;
  }
  // Like a click on the veil, Escape is ignored while writing, so neither can ask to close a
  // dialog whose archive is still being made.
  if (escape && !writing) action.kind = ExportActionKind::Close;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const DialogArea area{"##export_window", DialogLayer::Tooltip,
                        {vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f}, {0.5f, 0.5f}};
  // Applies to the next window begun, so it has to come before the styled window is shown.
  ImGui::SetNextWindowFocus();
  ExportAction inner;
  show_styled_window(area, dialog_frame_style(DialogKind::ConversationExport), [&] { inner = export_dialog(d); });
  // A close from the veil or Escape wins over a button pressed inside during the same frame.
  if (action.kind == ExportActionKind::None) action = inner;
  return action;
}

}  // namespace drav::app
