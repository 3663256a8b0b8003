// Drawing of the export window: the bundle's name and options, progress, and the result.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "app/services/export_dialog.h"
#include "app/chrome/external_open.h"
#include "drav/ui/fonts.h"
#include "drav/ui/widgets.h"

namespace drav::app {

namespace {

constexpr float kWidth = 440.0f;

ImVec4 v4(ui::Rgba c) { return ImGui::ColorConvertU32ToFloat4(c.packed()); }

void muted_text(const std::string& text) {
  ui::FontScope f(ui::proportional_font(11.5f));
  ImGui::PushStyleColor(ImGuiCol_Text, v4(ui::muted_text_color()));
  ImGui::PushTextWrapPos(0);
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

}  // namespace

ExportAnswer show_export_window(ExportDialogState& s) {
  ExportAnswer answer;
  const bool backdrop = modal_backdrop("##export_backdrop");
  if (backdrop && !s.ignore_backdrop_click && s.phase != ExportPhase::Exporting) answer.kind = ExportAnswerKind::Close;
  s.ignore_backdrop_click = false;
  if (std::exchange(s.close_request, false)) answer.kind = ExportAnswerKind::Close;

  begin_dialog_card("##export_window", kWidth, "Export conversation");
  const bool busy = s.phase == ExportPhase::Exporting;
  const bool done = s.status && s.status->kind == ExportResultKind::Done;
  if (!done) {
    muted_text("A zip bundle with the conversation, its transcript and a few facts about it.");
    ImGui::Dummy(ImVec2(0, 6));
    ImGui::BeginDisabled(busy);
    ui::text_field("export_name", s.bundle_name, "Bundle name", false, ImGui::GetContentRegionAvail().x);
    muted_text("Saved in " + s.destination.string());
    ImGui::Dummy(ImVec2(0, 4));
    ImGui::Checkbox("Mask secret-looking strings", &s.options.mask_secrets);
    ImGui::Checkbox("Hide absolute paths and the home folder", &s.options.replace_paths);
    ImGui::EndDisabled();
    ImGui::Dummy(ImVec2(0, 8));
    if (busy) {
      muted_text("Exporting\u2026");
    } else {
      if (s.status) muted_text(export_result_message(*s.status));
      if (ImGui::Button("Export##export_start")) {
        answer.kind = ExportAnswerKind::Start;
        answer.options = s.options;
      }
      ImGui::SameLine();
      if (ImGui::Button("Cancel##export_cancel")) answer.kind = ExportAnswerKind::Close;
    }
  } else {
    muted_text(export_result_message(*s.status));
    ImGui::Dummy(ImVec2(0, 8));
    if (ImGui::Button("Show in folder##export_reveal")) answer = {ExportAnswerKind::Reveal, s.options, s.status->bundle};
    ImGui::SameLine();
    if (ImGui::Button("Copy path##export_copy")) answer = {ExportAnswerKind::Copy, s.options, s.status->bundle};
    ImGui::SameLine();
    if (ImGui::Button("Done##export_done")) answer.kind = ExportAnswerKind::Close;
  }
  end_dialog_card();
  return answer;
}

}  // namespace drav::app
