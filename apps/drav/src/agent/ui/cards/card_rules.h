#pragma once
// The decisions of the transcript's decision and file cards that need no window: option
// markers, candidate answers, the approval kinds and their words, diff row fitting, the
// visible rows of a long preview and the time texts of the audio card.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "agent/relay_client/wire/records/word_sets.h"

namespace drav::agent {

inline constexpr std::string_view kSkipAllAnswer = "Skipped \xE2\x80\x94 use your best judgement.";
inline constexpr std::string_view kPlanKeepOption = "Keep planning";
inline constexpr std::string_view kPlanApproveOption = "Approve \xE2\x80\x94 carry it out";

// ---- questions ----
struct MarkerSplit {
  std::string label;
  bool recommended = false;
};
// The label without its recommendation marker and whether it had one; a label that would be
// left empty is kept whole, without the flag.
MarkerSplit split_recommended_marker(std::string_view label);

// The typed text trimmed when not blank, else the selected option's text, else none.
std::optional<std::string_view> candidate_answer_view(std::string_view typed, std::optional<std::size_t> selected,
                                                      std::span<const std::string> options);
// A plan decision holds both exact options.
bool is_plan_decision(std::span<const std::string> options);
std::string_view other_row_hint(std::span<const std::string> options);

// ---- approvals ----
// The item's kind word; any other word is a command.
relay::ApprovalUse approval_kind_of(std::string_view kind);

struct ApprovalWords {
  std::string_view glyph;
  std::string_view title;
  std::string_view primary;
  std::string_view policy;
};
const ApprovalWords& approval_words(relay::ApprovalUse kind);
// The card's title: the kind's own, but an MCP server at an address (`host` not empty) names
// where the request goes rather than this computer. The view lasts until the next call.
std::string_view approval_title(relay::ApprovalUse kind, std::string_view host);
// The kinds a permission setting controls: they offer the box, the hint and the settings link.
bool approval_kind_is_setting(relay::ApprovalUse kind);
std::string_view always_allow_label(relay::ApprovalUse kind);
bool show_handsoff_hint(relay::ApprovalUse kind, std::size_t approval_count);

// The decision of the primary button (the pass's `approval_decision`).
inline relay::ApprovalReply primary_decision(bool always_ticked) {
  return always_ticked ? relay::ApprovalReply::ApproveAlways : relay::ApprovalReply::ApproveOnce;
}

// The decided row: its mark and word.
enum class OutcomeMark : std::uint8_t { Stopped, Approved, Denied };
struct ApprovalOutcome {
  OutcomeMark mark = OutcomeMark::Denied;
  std::string_view word;
};
// `ended` is the item's outcome text, `approved` its decision.
ApprovalOutcome approval_outcome(const std::optional<std::string>& ended, bool approved);

// ---- diff rows and the edit preview ----
// How many characters a row has room for: floor(max(right − x − 10, 24) / max(M, 1)).
std::size_t diff_row_room(float row_right, float text_x, float m_width);
// The row's text cut to room − 1 characters and "…" when the room is at least 2 and smaller
// than the text; else the text whole.
std::string fit_diff_row_text(std::string_view text, std::size_t room);

struct RowRange {
  std::size_t first = 0;
  std::size_t end = 0;
};
// The rows of a list `step` points apart that meet the visible span [top, bottom], one extra
// below; near the end the range moves back and keeps its length.
RowRange visible_row_range(float top, float bottom, float step, std::size_t rows);

std::string count_pill_text(bool removed, std::uint32_t n);
std::string_view edit_preview_caption(bool has_lines, bool new_file);
std::string hidden_lines_note(std::uint64_t hidden);

inline constexpr std::size_t kWriteDiffRows = 24;
inline constexpr std::size_t kWriteDiffLineChars = 160;
// "… N more lines" for a write diff of `total` lines; none up to 24.
std::optional<std::string> write_diff_more_note(std::size_t total);

// ---- file cards ----
// The PDF card's note for a backend.
std::string pdf_backend_note(std::string_view backend);
// Whole minutes, ":" and two-digit seconds, rounded, never below 0.
std::string minutes_seconds(float seconds);
// "m:ss / m:ss" while the length is known, else the position alone.
std::string audio_time_text(float position, float length, bool length_known);
// The played share of the bar, clamped to [0, 1]; 0 when the length is unknown or 0.
float audio_played_share(float position, float length, bool length_known);

}  // namespace drav::agent
