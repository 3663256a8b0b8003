#pragma once
// The conversation column of the agent pane: the blocks near the view, each drawn by the card
// of its kind, and what the user asked for inside it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "agent/state/transcript_requests.h"
#include "agent/ui/helpers/transcript_widgets.h"
#include "drav/ui/painter.h"

namespace drav::agent {

struct AgentSession;
struct RuleLine;
class MarkdownViewCache;

struct TranscriptPass {
  std::span<const TranscriptGroup> blocks;
  ui::Rect visible;          // in the scroll area's content coordinates (top = scroll offset)
  bool any_tool_item = false;
  float overscan = 2.0f;
  bool events = true;        // the harness's events flag
  bool thinking_auto_open = true;
  float font_size = 15.0f;
  std::string_view account_name;
  // The settled-rule note under the column, when the pane has one.
  std::span<const RuleLine> settled_rules;
  std::span<const RuleLine> proposed_rules;
  // Out:
  std::size_t first_block = 0;
  std::size_t drawn_blocks = 0;
  bool at_bottom = false;
};

// Draws the column inside the current scroll area. Requests go into `out`.
void draw_transcript(AgentSession& s, TranscriptPass& pass, TranscriptRequests& out);

// The Markdown view cache the transcript's answers share.
MarkdownViewCache& transcript_markdown_cache();

// ---- cards (each draws at the cursor over the available width) ----
void draw_tool_card(AgentSession& s, std::size_t start, std::size_t end, TranscriptRequests& out);
void draw_assistant_message(AgentSession& s, std::size_t index, const TranscriptPass& pass, TranscriptRequests& out);
struct ShellCardInput {
  std::uint32_t id = 0;
  std::uint64_t salt = 0;
  std::size_t index = 0;
  std::string_view command;
  std::string_view output;    // the full output, for "Select text…"
  std::string_view preview;   // what the fold shows
  bool foldable = false;
  bool new_item = false;
  std::optional<std::int32_t> exit;
};
void draw_shell_card(const ShellCardInput& in, TranscriptRequests& out);
// The header's look without input: for the painter tests.
void paint_shell_header(ui::Painter& p, ui::Rect row, const ShellCardInput& in, float chevron, float wash, double time);

// ---- message rows ----
// Paints the signed-in account's avatar into the 16-point square of a message row at the row's
// opacity; the window installs the one that knows the account. Without one the square shows
// the initials of the name the transcript was given.
using AccountAvatarPainter = void (*)(ui::Rect square, float opacity);
void set_account_avatar_painter(AccountAvatarPainter painter);
// The avatar column (52 points) beside the text the closure draws.
void draw_avatar_column(float first_line_height, std::string_view account_name, FunctionRef<void()> text);
void draw_user_message_row(bool dimmed, float first_line_height, std::string_view account_name,
                           FunctionRef<void()> text);
void draw_user_message_body(std::uint32_t id, std::string_view text, float line_height, bool plan, TranscriptRequests& out);
void draw_pending_message(std::string_view text, std::string_view caption, std::string_view account_name);

// ---- output views ----
void draw_shell_output(float opacity, std::uint64_t salt, std::size_t index, std::string_view command,
                       std::string_view output, std::string_view full_output, TranscriptRequests& out);
// True when "Select text…" was chosen on the tail.
bool draw_output_tail(std::uint32_t id, std::string_view output, std::size_t lines);

// ---- select-text window ----
// The hint and the read-only view; `selected` gets the count of selected characters.
void draw_select_text_body(std::uint64_t salt, std::string& text, std::uint32_t box, std::size_t& selected);

// ---- small rows ----
void draw_file_access_note();
void draw_guard_note(std::uint64_t salt, std::size_t index, std::string_view first, std::string_view detail);
void draw_working_dots(double time);
void paint_working_dots(ui::Painter& p, ui::Vec2 origin, double time);
void draw_reasoning_reveal(std::uint64_t salt, std::uint64_t place, std::string_view text, bool complete,
                           bool finished, double time);

}  // namespace drav::agent
