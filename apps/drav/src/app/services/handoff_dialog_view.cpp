// Drawing of the hand-off window: what goes to the cloud, for how long, progress and result.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "app/chrome/external_open.h"
#include "app/dialogs/dialog_frame.h"
#include "app/services/handoff_dialog.h"
#include "app/services/handoff_rules.h"
#include "drav/core/unicode.h"
#include "drav/ui/color.h"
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

  begin_dialog_card("##handoff_window", 440.0f, "Continue on your phone");
  const auto& h = s.handoff;
  if (h.source.title) line(*h.source.title, false);
  ImGui::Dummy(ImVec2(0, 8));
  switch (s.phase) {
    case HandoffPhase::Choosing: {
      // Unattended runs confirm once the folder is checked, for the seconds given.
      if (!h.context_rx)
        if (auto secs = handoff_test_confirm_seconds()) {
          answer.kind = HandoffAnswerKind::Start;
          answer.duration_secs = *secs;
          answer.include_changes = s.include_changes;
          break;
        }
      line("Drav in the cloud takes over this conversation. You steer it from Telegram, and this computer can close.");
      ImGui::Dummy(ImVec2(0, 14));
      {
        ui::FontScope f(ui::proportional_font(12.0f));
        push_sheet_control_colours();
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted("For:");
        ImGui::SameLine(0, 6);
        if (ImGui::RadioButton("30 minutes##handoff_30m", s.duration_choice == 0)) s.duration_choice = 0;
        ImGui::SameLine();
        if (ImGui::RadioButton("2 hours##handoff_2h", s.duration_choice == 1)) s.duration_choice = 1;
        ImGui::SameLine();
        if (ImGui::RadioButton("Until##handoff_until", s.duration_choice == 2)) s.duration_choice = 2;
        ImGui::SameLine();
        ImGui::SetNextItemWidth(58);
        char buf[16] = {};
        s.until_text.copy(buf, sizeof buf - 1);
        if (ImGui::InputTextWithHint("##handoff_until_time", "18:00", buf, sizeof buf)) {
          s.until_text = buf;
          s.duration_choice = 2;
        }
        if (ImGui::IsItemActive()) s.duration_choice = 2;
        pop_sheet_control_colours();
      }
      ImGui::Dummy(ImVec2(0, 2));
      const HandoffDuration d = handoff_duration_of(s.duration_choice, s.until_text, local_minutes_now());
      {
        ui::FontScope f(ui::proportional_font(10.5f));
        if (d.error) {
          ImGui::PushStyleColor(ImGuiCol_Text, ui::themed(ui::rgb(173, 33, 102), ui::rgb(244, 114, 182)).packed());
          ImGui::TextUnformatted(std::string(until_error_text(*d.error)).c_str());
        } else {
          ImGui::PushStyleColor(ImGuiCol_Text, ui::muted_text_color().packed());
          ImGui::TextUnformatted("Up to 8 hours.");
        }
        ImGui::PopStyleColor();
      }
      ImGui::Dummy(ImVec2(0, 12));
      if (d.seconds && h.credits_per_hour) {
        line(std::to_string(*h.credits_per_hour) +
                 " credits per hour of cloud time, billed by the minute, plus the usual model credits. Up to " +
                 std::to_string(handoff_max_credits(*d.seconds, *h.credits_per_hour)) + " for " +
                 format_duration(*d.seconds) + ".",
             false);
        ImGui::Dummy(ImVec2(0, 8));
      }
      if (h.context_rx) {
        line("Checking this folder\u2026");
      } else if (!h.context || !h.context->github_repo || !h.context->branch) {
        line("No GitHub repo here \u2014 Drav in the cloud starts in an empty folder. Files on this computer stay here.");
      } else {
        line("Works on a fresh clone of " + *h.context->github_repo + " @ " + *h.context->branch +
             ". Uncommitted changes on this computer stay here.");
        for (const std::string& w : handoff_repo_warnings(*h.context)) {
          ImGui::Dummy(ImVec2(0, 4));
          ui::FontScope f(ui::proportional_font(11.0f));
          ImGui::PushStyleColor(ImGuiCol_Text, ui::themed(ui::rgb(173, 33, 102), ui::rgb(244, 114, 182)).packed());
          ImGui::PushTextWrapPos(0);
          ImGui::TextUnformatted(("\u26a0 " + w).c_str());
          ImGui::PopTextWrapPos();
          ImGui::PopStyleColor();
        }
      }
      push_sheet_control_colours();
      ImGui::Checkbox("Take my uncommitted changes along", &s.include_changes);
      pop_sheet_control_colours();
      ImGui::Dummy(ImVec2(0, 16));
      std::string label = "Hand off";
      if (d.seconds)
        label = s.duration_choice == 2 ? "Hand off until " + std::string(core::trim(s.until_text))
                                       : "Hand off for " + format_duration(*d.seconds);
      ImGui::BeginDisabled(!d.seconds || h.context_rx.has_value());
      if (ImGui::Button((label + "##handoff_start").c_str())) {
        answer.kind = HandoffAnswerKind::Start;
        answer.duration_secs = d.seconds.value_or(0);
        answer.include_changes = s.include_changes;
      }
      ImGui::EndDisabled();
      ImGui::SameLine(0, 10);
      if (ImGui::Button("Not now##handoff_cancel")) answer.kind = HandoffAnswerKind::Close;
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
