#pragma once
// The transcript's rules that need no window: which blocks are near the view, how a card's
// inputs are prepared, the vocabularies of tool calls and notices, and the texts of the rows.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "agent/state/transcript_requests.h"
#include "agent/ui/helpers/transcript_widgets.h"
#include "agent/ui/cards/card_rules.h"  // pdf_backend_note
#include "drav/ui/color.h"
#include "drav/ui/painter.h"

namespace drav::agent {

struct ChatItem;
struct UsageView;
namespace chat {
struct Audio;
struct Tool;
}  // namespace chat

// ---- ids ----
// A widget id from a key word, the conversation's salt and an index. Hashing the pair keeps
// two conversations apart where "index + 1000 × salt" collides for salts one apart.
std::uint32_t transcript_id(std::string_view key, std::uint64_t salt, std::uint64_t index);

// ---- visible range ----
struct BlockRange {
  std::size_t first = 0;
  std::size_t end = 0;
  float space_above = 0;
  float space_below = 0;
  bool operator==(const BlockRange&) const = default;
};
// The blocks to lay out for a view [view_top, view_bottom] of the area, the column starting at
// `column_top`; every block while `virtualize` is false.
BlockRange visible_block_range(std::span<const TranscriptGroup> blocks, std::span<const float> heights,
                               float view_top, float view_bottom, bool virtualize, float column_top, float overscan);
float block_height(const TranscriptGroup& block, std::span<const float> heights);
// A guess at each item's height in a column `width` wide, from its text's lines, for the blocks
// of a freshly opened conversation that no frame has laid out yet.
void estimate_item_heights(std::span<const ChatItem> items, float width, std::span<float> out);

// ---- fixed texts ----
inline constexpr std::string_view kHiddenFollowUp = "Keep going \xE2\x80\x94 finish the remaining work.";
inline constexpr std::string_view kPlanModeNotice =
    "Plan mode ON \xE2\x80\x94 Drav will research and propose, but change nothing until you approve a plan. The "
    "\xE2\x9C\xA6 Plan chip below turns it off.";
inline constexpr std::string_view kQueuedCaption = "Queued \xE2\x80\x94 Drav takes it when this turn ends";
bool is_hidden_follow_up(std::string_view user_text);
bool is_skill_use(const chat::Tool& t);
// Groups the items: a run of tool calls, with the empty replies between them, is one group.
void group_transcript(const std::vector<ChatItem>& items, std::vector<TranscriptGroup>& out);

// ---- select-text requests ----
SelectTextRequest select_text_request(std::string_view label, std::string_view text);
SelectTextRequest shell_select_text_request(std::string_view name, std::string_view args, std::string_view output);
SelectTextRequest command_select_text_request(std::string_view command, std::string_view output);
std::optional<SelectTextRequest> response_select_text_request(std::span<const ChatItem> items, std::size_t index);
// Where the select-text window opens: 660 × 480 centred in the window, or, in a smaller window,
// 8 points in from each edge, so its title bar and close button stay on the screen.
ui::Rect select_text_window_rect(ui::Vec2 screen);

// The assistant texts of the turn around `index`, end-trimmed, joined by blank lines.
std::string response_text(std::span<const ChatItem> items, std::size_t index);
// No Assistant item follows before the next User item.
bool is_last_text_of_turn(std::span<const ChatItem> items, std::size_t index);

// ---- card inputs ----
std::string_view leading_digits(std::string_view text);
struct PreparedQuestion {
  std::string_view question;
  std::optional<std::string_view> time_limit;
  bool operator==(const PreparedQuestion&) const = default;
};
PreparedQuestion prepare_question(std::string_view text);
std::string audio_meta_line(const chat::Audio& a);
std::string_view file_name_of(std::string_view path);
// The folder that holds the file: the path up to its last separator ("/" for a file at the
// root), empty when the path has none.
std::string_view folder_of_file(std::string_view path);
// The first 40 lines, and "\n…" when there were more.
std::string shell_preview(std::string_view output);
std::size_t summary_line_count(std::string_view text);
// The approval pulse: 0.55 + 0.45 × (0.5 + 0.5 × sin(2.2 t)).
float approval_pulse_factor(double t);

// ---- worker notes ----
std::size_t worker_colour_index(std::string_view name);
ui::Rgba worker_avatar_colour(std::string_view name);
std::string worker_initial(std::string_view name);
std::string worker_note_label(std::uint8_t kind, std::string_view detail);
ui::Rgba worker_kind_colour(std::uint8_t kind);

// ---- status vocabularies ----
// 3 success, 4 failure, 5 warning, 1 recovery, 0 none.
std::uint8_t status_mark_kind(std::string_view text);
struct StatusWord {
  std::string_view mark;
  std::string_view word;
  ui::Rgba colour;
};
StatusWord status_word(std::uint8_t state);

// ---- notices ----
enum class NoticeStyle : std::uint8_t { Guard, Success, Heading, Plain };
struct NoticeLook {
  NoticeStyle style = NoticeStyle::Plain;
  ui::Rgba colour;
  std::string_view text;     // Guard: the first line; Success: from the first letter or digit; Plain: all
  std::string_view heading;  // Heading only
  std::string_view detail;   // Heading: after " — "; Guard: the rest
};
NoticeLook notice_look(std::string_view text, bool events);
struct GuardNoteParts {
  std::string_view first;
  std::string_view rest;
};
GuardNoteParts guard_note_split(std::string_view text);

// ---- tool rows ----
struct ToolRow {
  std::string_view title, detail, output;
  const std::optional<std::string>* card = nullptr;
  std::string_view icon;
  ui::Rgba colour;
  bool running = false;
  bool failed = false;
  std::size_t index = 0;  // in the transcript
  // A background job this card started: running until its end is known, then its exit code.
  bool job = false;
  bool job_running = false;
  std::int32_t job_exit = 0;
  bool has_card() const { return card && card->has_value(); }
};
std::optional<ToolRow> tool_row_of(const ChatItem& item, std::size_t index);
// A job card's state word: "RUNNING" while the job runs, "exited({code})" once it ended;
// written into `buf`, empty for another card.
std::string_view job_card_status(const ToolRow& row, std::span<char> buf);
void tool_rows(std::span<const ChatItem> items, std::size_t start, std::size_t end, std::vector<ToolRow>& out);
bool is_plain_row(const ToolRow& row);
// Runs of rows: [first, end) and whether it is a group card.
struct ToolRun {
  std::size_t first = 0, end = 0;
  bool group = false;
  bool operator==(const ToolRun&) const = default;
};
void tool_runs(std::span<const ToolRow> rows, std::vector<ToolRun>& out);

// ---- assistant texts ----
std::string thinking_duration_text(double seconds);
// "Thinking", "Thought for …" or "Thoughts".
std::string thinking_label(bool done, bool text_empty, bool auto_open, double elapsed);
std::string usage_token_text(const UsageView& u);
std::string plural_count(std::uint64_t n, std::string_view one, std::string_view many);
std::string memories_recalled_text(std::size_t count);
// The tail of an output: escapes and trailing space gone, the last n lines.
std::string output_tail(std::string_view output, std::size_t lines);

// ---- settled-rule note ----
struct SettledGesture;
struct ConversationRule;
struct RuleLine;
// The note's two lists from the conversation's rules and the pane's pending gestures, as the
// rule chips read them: a settled rule and the pane's own gestures (no first text) fill
// `settled`, the agent's proposals `proposed`; a later entry under a key replaces an earlier
// one, and an empty text drops its key. Both lists are replaced.
void settled_note_rules(std::span<const SettledGesture> gestures, std::vector<RuleLine>& settled,
                        std::vector<RuleLine>& proposed, std::span<const ConversationRule> rules = {});

// ---- copy and sizes ----
std::string copy_selection_feedback(std::size_t count);
std::string copy_selection_feedback(std::string_view copied);
float summary_body_size(float font_size);
float avatar_initials_size(std::string_view display_name);

}  // namespace drav::agent
