#pragma once
// The composer's rules as plain functions: what a sent text is, where Enter sends it, the
// history rows, the inline completion, shell lines for the folder picker, the footer's
// words, the gauge's face, the chip row's fitting and the slash menu's matches.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agent/state/composer_state.h"

namespace drav::agent {

struct ChatItem;

// ---- texts of the box ----
bool has_unicode_space(std::string_view text);
// Byte length of a leading built-in command word ("/plan", "/model" …), else 0.
std::size_t builtin_command_prefix_len(std::string_view text);
// "&" alone, or "& " followed by more text (both trimmed).
bool is_cloud_task_text(std::string_view text);
// The task after "& ", trimmed; none for a text that is no cloud task or has no task.
std::optional<std::string> cloud_task_of(std::string_view text);
// The popover's one-line preview: at most 60 characters, else 59 and "…".
std::string cloud_task_preview(std::string_view task);
// What Cancel puts back into the box.
std::string cloud_task_cancel_text(std::string_view task, std::string_view box);

// ---- the send decision ----
struct SendFacts {
  bool ctrl_enter = false;
  bool running = false;
  std::string_view text;
  bool attachments = false;
  bool classified_natural = true;  // classify_prompt of the text
  bool autodetect = true;
  bool flipped = false;
  bool tool_running = false;  // a tool of the turn runs after the newest user message
};
struct SendDecision {
  bool send = false;
  bool steer = false;
  bool interrupt = false;  // end the turn and merge what waited before sending
};
SendDecision decide_send(const SendFacts& f);
// A tool item still running after the newest user item.
bool tool_running_since_last_user(const std::vector<ChatItem>& items);

// ---- interactive programs ----
struct InteractiveKind {
  enum Kind : std::uint8_t { None, AgentCli, FullScreen, Remote } kind = None;
  std::uint8_t agent = 0;  // 0 codex … 6 gemini
  std::string program;
  std::optional<std::string> destination;  // ssh
  std::vector<std::string> words;          // ssh's own words
  bool operator==(const InteractiveKind&) const = default;
};
InteractiveKind classify_interactive_command(std::string_view line);

// ---- history ----
std::vector<std::string> collect_shell_commands(const std::vector<ChatItem>& items);
std::vector<HistoryEntry> collect_user_prompts(const std::vector<ChatItem>& items, std::uint64_t now);
struct RecentPrompt {
  std::string text;
  std::uint64_t time = 0;
};
std::vector<HistoryEntry> build_history_entries(const std::vector<CommandRecord>& commands,
                                                const std::vector<std::string>& shell_history,
                                                const std::vector<RecentPrompt>& recent,
                                                const std::vector<HistoryEntry>& prompts);
// Appends a command unless the last one has the same text.
void note_command(std::vector<CommandRecord>& history, std::string text, std::uint64_t now);

// ---- folder changes ----
// The shown text and the command line for a folder picked in the list; the name reaches the
// shell as one quoted word, so nothing in it runs.
std::pair<std::string, std::string> dir_cd_commands(std::string_view name);
struct BlockFacts {
  bool ssh = false, interactive = false, running = false, shell = false, waiting_card = false;
};
std::optional<std::string_view> blocker_reason(const BlockFacts& f);

// ---- footer ----
struct TurnActivity {
  std::optional<std::pair<std::string, std::string>> running_tool;  // title, detail
  bool writing = false, thinking = false, approval_waiting = false, question_waiting = false;
};
TurnActivity scan_turn_activity(const std::vector<ChatItem>& items);
std::string waiting_status_text(const TurnActivity& a, std::string_view idle, std::size_t detail_chars);
std::string elapsed_text(double secs);
// Puts the cloud marker in front of a prompt unless it has it.
std::string with_cloud_marker(std::string_view input);
// "Preview · {host and port}" for the preview chip.
std::string preview_chip_label(std::string_view url);

// ---- gauge ----
struct GaugeFace {
  bool arc = false;
  std::uint32_t segments = 0;
  bool danger = false;
  std::optional<std::string> percent;
};
GaugeFace gauge_face(float f);

// ---- chip row fitting ----
struct ChipFitInput {
  float left = 0, right = 0;  // the composer rectangle
  float right_limit = 0;      // where the left group must end
  float folder = 0, branch = 0, preview = 0;  // label widths
  float fixed = 79;
};
struct ChipFit {
  float folder = 0, branch = 0, preview = 0;
  bool icons_only = false;
};
ChipFit fit_left_group(const ChipFitInput& in);
// The two-line decision with its 12 pt hysteresis.
bool needs_two_rows(float left, float right, float fixed, float labels, float right_group_width, bool two_rows_now);

// ---- popovers ----
struct PressFacts {
  bool pressed = false;
  std::optional<std::pair<float, float>> pos;
};
struct BoxF {
  float x0, y0, x1, y1;
};
bool clicked_outside(const PressFacts& press, BoxF a, BoxF b);

// ---- slash menu ----
struct SlashEntry {
  std::string name;
  std::string description;
  std::optional<std::string> run_text;
  std::uint8_t kind = 0;
};
const std::vector<SlashEntry>& builtin_slash_commands();
std::vector<SlashEntry> slash_matches(std::string_view query, const std::vector<SlashEntry>& extra);

// ---- landing ----
struct PromptSuggestion {
  std::string title;
  std::string text;
  bool operator==(const PromptSuggestion&) const = default;
};
struct LibraryPromptRow {
  std::string name;
  std::string description;
};
std::vector<PromptSuggestion> suggested_prompts(const std::vector<LibraryPromptRow>& prompts);
bool show_free_key_box(std::uint8_t keys_saved, std::optional<std::int64_t> credits,
                       std::optional<std::int64_t> personal);
std::string landing_header_count(std::size_t recent, std::size_t suggestions);
std::string plan_task_text(std::string_view input);

}  // namespace drav::agent
