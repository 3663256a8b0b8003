#pragma once
// The transcript's decision and file cards: questions, approvals, tasks, diffs, rule notes,
// PDF and audio. The transcript prepares each card's inputs and draws its frame; a card draws
// the inside at the given width and leaves what the user decided in the pass's requests.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "agent/ui/cards/card_rules.h"
#include "drav/ui/painter.h"

namespace drav::relay {
struct EditPreview;
}

namespace drav::agent {

struct AgentSession;
struct TranscriptRequests;
struct TaskEntry;
struct DiffLine;
namespace chat {
struct Question;
struct Approval;
struct Pdf;
struct Audio;
}  // namespace chat

struct QuestionCardInput {
  const chat::Question* item = nullptr;
  std::size_t index = 0;
  std::uint64_t salt = 0;
  std::string_view question;             // without the time-limit sentence
  std::optional<std::string_view> time_limit;  // digits, in minutes
  bool waiting = false;                  // the question the session waits for
  std::optional<std::size_t> selected;   // the session's selection, below the option count
  std::string* typed = nullptr;          // the "Other…" text, kept by the transcript
  float width = 0;
};
struct QuestionCardState {
  std::optional<std::size_t> selected;
};
// Returns the selection the card holds after drawing; an answer goes into `out.answer`.
QuestionCardState draw_questions_card(const QuestionCardInput& in, TranscriptRequests& out);

struct ApprovalCardInput {
  const chat::Approval* item = nullptr;
  std::size_t index = 0;
  std::uint64_t salt = 0;
  std::size_t approval_count = 0;                 // Approval items up to and including this one
  std::optional<std::size_t> phone_marker;        // index of the approval also sent to the phone
  const relay::EditPreview* preview = nullptr;    // this item's proposed change, if any
  float width = 0;
  relay::ApprovalUse kind = relay::ApprovalUse::Command;  // `approval_kind_of` the item's kind word
};
// Decision: `out.approval_decision`; the settings link sets the session's permissions request.
void draw_approval_card(AgentSession& s, const ApprovalCardInput& in, TranscriptRequests& out);
void draw_approval_outcome_chip(const chat::Approval& item, float width);

struct FileCardInput {
  std::size_t index = 0;
  std::uint64_t salt = 0;
  std::string_view title;
  std::string_view note;      // PDF: the backend note; audio: the meta line
  std::string_view folder;    // display text
  float width = 0;
};
void draw_pdf_card(const chat::Pdf& item, const FileCardInput& in, TranscriptRequests& out);
void draw_audio_card(const chat::Audio& item, const FileCardInput& in);

void draw_tasks_card(std::uint64_t salt, std::size_t index, std::span<const TaskEntry> tasks, bool new_item,
                     ui::Rgba header_colour, float width);
void draw_diff_card(std::string_view path, std::uint32_t adds, std::uint32_t dels, std::uint64_t salt,
                    bool new_item, std::span<const DiffLine> lines, float width);

struct RuleLine {
  std::string key;
  std::string text;
};
// A keep or remove goes into `out.settled_edit` (none text: remove).
void draw_settled_rules_note(std::span<const RuleLine> settled, std::span<const RuleLine> proposed,
                             TranscriptRequests& out, float width);
void draw_saved_to_memory_row(std::uint32_t count, float width);
void draw_usage_detail_row(std::string_view text, ui::Rgba colour, float width);

}  // namespace drav::agent
