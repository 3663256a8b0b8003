// Until the cards land, each kind shows one muted row naming it.
#include <imgui.h>

#include "agent/ui/agent_pane.h"
#include "agent/ui/cards/decision_cards.h"
#include "drav/ui/color.h"

namespace drav::agent {

namespace {
// The pop has to match the push, or the muted colour would carry over into whatever is drawn next.
// `kind` must be null-terminated, since it is passed without an end pointer.
void kind_row(const char* kind) {
  ImGui::PushStyleColor(ImGuiCol_Text, ui::themed(ui::rgb(0x5F, 0x61, 0x67), ui::rgb(0x9B, 0x9B, 0x9B)).packed());
  ImGui::TextUnformatted(kind);
  ImGui::PopStyleColor();
}
}  // namespace

// Hands the incoming selection back unchanged, so a caller that stores the result keeps the user's
// choice. No answer is written to the requests.
QuestionCardState draw_questions_card(const QuestionCardInput& in, TranscriptRequests&) {
  kind_row("Question");
  return {in.selected};
}
void draw_approval_card(AgentSession&, const ApprovalCardInput&, TranscriptRequests&) { kind_row("Approval"); }
void draw_approval_outcome_chip(const chat::Approval&, float) { kind_row("Approval"); }
void draw_pdf_card(const chat::Pdf&, const FileCardInput&, TranscriptRequests&) { kind_row("PDF"); }
void draw_audio_card(const chat::Audio&, const FileCardInput&) { kind_row("Audio"); }
void draw_tasks_card(std::uint64_t, std::size_t, std::span<const TaskEntry>, bool, ui::Rgba, float) { kind_row("Tasks"); }
void draw_diff_card(std::string_view, std::uint32_t, std::uint32_t, std::uint64_t, bool, std::span<const DiffLine>,
                    float) {
  kind_row("Diff");
}
void draw_settled_rules_note(std::span<const RuleLine>, std::span<const RuleLine>, TranscriptRequests&, float) {
  kind_row("Rules");
}
void draw_saved_to_memory_row(std::uint32_t, float) { kind_row("Saved to memory"); }
// Passes both ends of the text because a string_view need not be null-terminated. The colour
// argument is ignored, so the row shows in the current text colour.
void draw_usage_detail_row(std::string_view text, ui::Rgba, float) { ImGui::TextUnformatted(text.data(), text.data() + text.size()); }

}  // namespace drav::agent
