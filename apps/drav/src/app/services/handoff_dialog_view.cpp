// Drawing of the hand-off window: what goes to the cloud, for how long, progress and result.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "app/chrome/external_open.h"
#include "app/services/handoff_dialog.h"
#include "drav/ui/fonts.h"
#include "drav/ui/widgets.h"

namespace drav::app {

namespace {

ImVec4 handoff_v4(ui::Rgba c) { return ImGui::ColorConvertU32ToFloat4(c.packed()); }

void line(const std::string& text, bool muted = true) {
  ui::FontScope f(ui::proportional_font(12.0f));
  ImGui::PushStyleColor(ImGuiCol_Text, handoff_v4(muted ? ui::muted_text_color() : ui::strong_text_color()));
  ImGui::PushTextWrapPos(0);
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

const char* phase_text(HandoffPhase p) {
  switch (p) {
    case HandoffPhase::Preparing: return "Preparing the conversation\u2026";
    case HandoffPhase::Uploading: return "Sending it to Drav in the cloud\u2026";
    case HandoffPhase::Launching: return "Starting the cloud run\u2026";
    default: return "";
  }
}

}  // namespace

HandoffAnswer show_handoff_window(HandoffDialogState& s) {
  HandoffAnswer answer;
  const bool running = std::uint8_t(s.phase) < 3;
  const bool backdrop = modal_backdrop("##handoff_backdrop");
  if (backdrop && !s.ignore_backdrop_click && !running) answer.kind = HandoffAnswerKind::Close;
  s.ignore_backdrop_click = false;
  if (std::exchange(s.close_request, false) && !running) answer.kind = HandoffAnswerKind::Close;

  begin_dialog_card("##handoff_window", 440.0f, "Continue on my phone");
  const auto& h = s.handoff;
  if (h.source.title) line(*h.source.title, false);
  if (h.context && h.context->github_repo)
    line(*h.context->github_repo + (h.context->branch ? " \u00B7 " + *h.context->branch : std::string()));
  else if (!h.context_rx)
    line("Not a GitHub repository \u2014 the cloud run works on the conversation alone.");
  if (h.context && h.context->unpushed_commits && *h.context->unpushed_commits > 0)
    line(*h.context->unpushed_commits == 1 ? std::string("1 local commit is not pushed yet.")
                                            : std::to_string(*h.context->unpushed_commits) + " local commits are not pushed yet.");
  ImGui::Dummy(ImVec2(0, 8));
  switch (s.phase) {
    case HandoffPhase::Choosing: {
      line("How long may Drav in the cloud keep it?");
      for (std::size_t i = 0; i < std::size(kHandoffDurations); ++i) {
        if (i) ImGui::SameLine();
        if (ImGui::RadioButton(kHandoffDurations[i], s.duration == i)) s.duration = i;
      }
      ImGui::Checkbox("Take my uncommitted changes along", &s.include_changes);
      if (h.credits_per_hour) line("Up to " + std::to_string(*h.credits_per_hour) + " compute credits an hour.");
      ImGui::Dummy(ImVec2(0, 8));
      if (ImGui::Button("Hand off##handoff_start")) {
        answer.kind = HandoffAnswerKind::Start;
        answer.duration = kHandoffDurations[std::min(s.duration, std::size(kHandoffDurations) - 1)];
        answer.include_changes = s.include_changes;
      }
      ImGui::SameLine();
      if (ImGui::Button("Cancel##handoff_cancel")) answer.kind = HandoffAnswerKind::Close;
      break;
    }
    case HandoffPhase::Live:
      line("Drav in the cloud has this conversation now. Progress arrives on Telegram.", false);
      ImGui::Dummy(ImVec2(0, 8));
      if (s.job_link && ImGui::Button("Open the run##handoff_link")) answer = {HandoffAnswerKind::OpenLink, {}, false, *s.job_link};
      if (s.job_link) ImGui::SameLine();
      if (ImGui::Button("Done##handoff_dismiss")) answer.kind = HandoffAnswerKind::Dismiss;
      break;
    case HandoffPhase::Failed:
      line(s.error.value_or("The hand-off did not start."), false);
      ImGui::Dummy(ImVec2(0, 8));
      if (ImGui::Button("Account settings##handoff_account")) answer.kind = HandoffAnswerKind::OpenAccountSettings;
      ImGui::SameLine();
      if (ImGui::Button("Close##handoff_close")) answer.kind = HandoffAnswerKind::Dismiss;
      break;
    default: line(phase_text(s.phase)); break;
  }
  end_dialog_card();
  return answer;
}

}  // namespace drav::app
