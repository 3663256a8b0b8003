/*
 * Works out the words, limits and choices that the cards show, and draws nothing itself. The
 * approval functions build on each other: `approval_kind_of` turns a text into a kind,
 * `approval_words` looks up its row, `approval_title` swaps in a host where there is one, and
 * `approval_kind_is_setting` tells which kinds may be allowed for good. The rest trims option
 * labels, fits diff rows into their room and formats notes and times. Results depend on the
 * arguments alone; the one thing rewritten between calls is the title buffer in `approval_title`.
 */
#include "agent/ui/cards/card_rules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "drav/core/unicode.h"
#include "drav/core/utf8.h"

namespace drav::agent {

namespace {

// All in lower case, because they are sought in a lowered copy of the label.
constexpr std::array<std::string_view, 5> kMarkers = {
    "(recommended)", "[recommended]", "\xE2\x80\x94 recommended", "- recommended", "recommended"};

// Takes one separator off the end and tells whether it did, so the caller can repeat it until none
// is left. The suffix's own size is removed, since the dash is three bytes long.
bool strip_trailing_separator(std::string_view& s) {
  for (std::string_view sep : {std::string_view(","), std::string_view("-"), std::string_view(":"),
                               std::string_view(";"), std::string_view("\xE2\x80\x94")}) {
    if (s.ends_with(sep)) {
      s.remove_suffix(sep.size());
      return true;
    }
  }
  return false;
}

}  // namespace

// Cuts the first marker found and tidies what is left. "Fast, (recommended)" becomes "Fast, ", is
// trimmed to "Fast,", loses the comma and returns "Fast" with true. A label without a marker comes
// back whole with false.
MarkerSplit split_recommended_marker(std::string_view label) {
  // ASCII lowering keeps every byte offset, so positions found in `lower` cut `label`.
  const std::string lower = core::ascii_lower(label);
  for (std::string_view marker : kMarkers) {
    const std::size_t at = lower.rfind(marker);
    if (at == std::string::npos) continue;
    const bool bracketed = marker.front() == '(' || marker.front() == '[';
    // A marker without brackets counts only at the very end, so "Use recommended settings" stays
    // as it is. A bracketed one is cut wherever it stands.
    if (!bracketed && at + marker.size() != lower.size()) continue;
    std::string joined(label.substr(0, at));
    joined.append(label.substr(at + marker.size()));
    std::string_view rest = core::trim(joined);
    while (strip_trailing_separator(rest)) {
    }
    rest = core::trim(rest);
    // A label that is nothing but a marker would end up empty; it is passed over here and returned
    // whole with false, so an option never loses its text. `rest` looks into `joined` and is
    // copied before that goes.
    if (!rest.empty()) return {std::string(rest), true};
  }
  return {std::string(label), false};
}

// Typed text wins over a selected option, and text of nothing but spaces counts as not typed. A
// selection past the end of the options gives no answer. The view looks into the caller's `typed`
// or `options`, so it must not outlive them.
std::optional<std::string_view> candidate_answer_view(std::string_view typed, std::optional<std::size_t> selected,
                                                      std::span<const std::string> options) {
  if (std::string_view t = core::trim(typed); !t.empty()) return t;
  if (selected && *selected < options.size()) return std::string_view(options[*selected]);
  return std::nullopt;
}

// Both plan options must be there with exactly these texts; their order and further options don't
// matter.
bool is_plan_decision(std::span<const std::string> options) {
  const auto has = [&](std::string_view o) { return std::find(options.begin(), options.end(), o) != options.end(); };
  return has(kPlanKeepOption) && has(kPlanApproveOption);
}

std::string_view other_row_hint(std::span<const std::string> options) {
  return is_plan_decision(options) ? "Other\xE2\x80\xA6 say what to change, Drav revises the plan" : "Other\xE2\x80\xA6";
}

// Any text not listed, the empty one included, is treated as a command.
relay::ApprovalUse approval_kind_of(std::string_view kind) {
  if (kind == "edit") return relay::ApprovalUse::Edit;
  if (kind == "background") return relay::ApprovalUse::Background;
  if (kind == "connector") return relay::ApprovalUse::Mcp;
  if (kind == "mcp_server") return relay::ApprovalUse::McpServer;
  if (kind == "secret") return relay::ApprovalUse::SecretRead;
  if (kind == "danger") return relay::ApprovalUse::Destructive;
  if (kind == "outside") return relay::ApprovalUse::OutsideProject;
  return relay::ApprovalUse::Command;
}

const ApprovalWords& approval_words(relay::ApprovalUse kind) {
  static constexpr std::string_view kAskCommands = "Your profile is set to always ask before running commands.";
  // In the order of ApprovalUse.
  static const std::array<ApprovalWords, 8> words = {{
      {"\xE2\x8C\x98", "The agent wants to run a command", "Run command", kAskCommands},
      {"\xE2\x8C\x98", "The agent wants to start a background process that keeps running", "Run command", kAskCommands},
      {"\xE2\x9C\x8E", "The agent wants to edit a file", "Allow edit",
       "Your profile is set to always ask before file edits."},
      {"\xE2\xA4\xB4", "The agent wants to use a connector \xE2\x80\x94 this sends your request to another company", "Send",
       "Drav always asks before a connector is used."},
      {"\xE2\xA4\xB4",
       "The agent wants to read a file that holds secrets \xE2\x80\x94 Drav always asks before one is sent to the model",
       "Allow read", "Drav always asks before a file that holds secrets is read; its values are masked."},
      {"\xE2\x8C\x98", "The agent wants to run a command that cannot be undone", "Run it",
       "Drav always asks before a command that cannot be undone, whatever the approval setting."},
      {"\xE2\x9C\x8E", "The agent wants to change a file outside this project \xE2\x80\x94 Drav always asks", "Allow edit",
       "Drav always asks before a file outside this project is changed, whatever the approval setting."},
      {"\xE2\x8C\x98", "The agent wants to use an MCP server \xE2\x80\x94 a program you registered runs on this computer",
       "Allow call", "Drav asks before every call to an MCP server."},
  }};
  // The kind is the index and isn't checked, so a new enumerator needs its row at the same place
  // in the table. The table is static, so the reference stays valid.
  return words[std::size_t(kind)];
}

// Only an MCP server with a host gets a title of its own; all else comes from the table. That
// title is a view of a buffer per thread, which the next such call on the same thread overwrites,
// so use it before asking for another.
std::string_view approval_title(relay::ApprovalUse kind, std::string_view host) {
  if (kind != relay::ApprovalUse::McpServer || host.empty()) return approval_words(kind).title;
  // Drawn every frame while the card waits: the text is made again in the same buffer.
  thread_local std::string title;
  title.clear();
  fmt::format_to(std::back_inserter(title), "The agent wants to use an MCP server \xE2\x80\x94 this sends your request to {}",
                 host);
  return title;
}

// Decides in the approval card whether the check box, the hands-off hint and the settings link
// appear.
bool approval_kind_is_setting(relay::ApprovalUse kind) {
  return kind == relay::ApprovalUse::Edit || kind == relay::ApprovalUse::Background || kind == relay::ApprovalUse::Command;
}

// Every kind but Edit gets the text about commands, so ask only for kinds that pass
// `approval_kind_is_setting`, as the card does.
std::string_view always_allow_label(relay::ApprovalUse kind) {
  return kind == relay::ApprovalUse::Edit ? "Always allow file edits in this conversation"
                                    : "Always allow commands and background processes in this conversation";
}

// Two approvals show no hint, the third brings it.
bool show_handsoff_hint(relay::ApprovalUse kind, std::size_t approval_count) {
  return approval_kind_is_setting(kind) && approval_count >= 3;
}

// A set `ended` comes first, even when `approved` is true, and its own text becomes the word
// shown.
ApprovalOutcome approval_outcome(const std::optional<std::string>& ended, bool approved) {
  if (ended) return {OutcomeMark::Stopped, *ended};
  if (approved) return {OutcomeMark::Approved, "Approved"};
  return {OutcomeMark::Denied, "Denied"};
}

// How many characters fit a row: from text at 90 to a right edge at 300, less the margin of 10,
// leaves 200 points, or 25 characters of 8. The room never falls below 24 points, and a width
// under 1 counts as 1, which keeps the division from zero.
std::size_t diff_row_room(float row_right, float text_x, float m_width) {
  const float room = std::max(row_right - text_x - 10.0f, 24.0f);
  return std::size_t(std::floor(room / std::max(m_width, 1.0f)));
}

// Counts characters and not bytes. "abcdef" in a room of 4 becomes three letters and the ellipsis;
// a room of 0 or 1 leaves the text uncut.
std::string fit_diff_row_text(std::string_view text, std::size_t room) {
  if (room < 2 || room >= core::char_count(text)) return std::string(text);
  std::string out(core::truncate_chars(text, room - 1));
  out += "\xE2\x80\xA6";
  return out;
}

// The rows to draw, from `first` up to but not including `last`. With a step of 20, a view from 45
// to 100 gives 2 to 6, one row more than the view needs. No rows, or a step that is zero, negative
// or not a number, gives the default range.
RowRange visible_row_range(float top, float bottom, float step, std::size_t rows) {
  if (rows == 0 || !(step > 0)) return {};
  const double first_f = std::floor(std::max(0.0f, top) / step);
  const double last_f = std::ceil(std::max(0.0f, bottom) / step) + 1.0;
  std::size_t first = std::size_t(first_f);
  std::size_t last = std::size_t(last_f);
  if (last > rows) {
    // Scrolled past the end, the range slides back with its length kept. With 10 rows of 20, a
    // view from 160 to 260 gives 8 to 14, which becomes 4 to 10.
    const std::size_t len = last > first ? last - first : 0;
    last = rows;
    first = len >= rows ? 0 : rows - len;
  }
  return {std::min(first, last), last};
}

std::string count_pill_text(bool removed, std::uint32_t n) {
  return fmt::format("{}{}", removed ? "\xE2\x88\x92" : "+", n);
}

std::string_view edit_preview_caption(bool has_lines, bool new_file) {
  // Having no lines comes before being new, so an empty new file reads "no line changes".
  if (!has_lines) return "no line changes";
  return new_file ? "new file" : "what Allow edit writes";
}

std::string hidden_lines_note(std::uint64_t hidden) {
  return fmt::format("\xE2\x80\xA6 {} more line{} not shown", hidden, hidden == 1 ? "" : "s");
}

std::optional<std::string> write_diff_more_note(std::size_t total) {
  // Tested before the subtraction below, which is unsigned and would wrap for a smaller total.
  // Exactly `kWriteDiffRows` rows hide nothing and get no note.
  if (total <= kWriteDiffRows) return std::nullopt;
  return fmt::format("\xE2\x80\xA6 {} more lines", total - kWriteDiffRows);
}

std::string pdf_backend_note(std::string_view backend) {
  if (backend.empty()) return {};
  if (backend == "builtin") return "via built-in renderer";
  return fmt::format("via {}", backend);
}

std::string minutes_seconds(float seconds) {
  // Rounds to whole seconds before the split, so 59.6 reads "1:00" and never "0:60". A negative
  // value, an infinity or a NaN reads "0:00".
  const long total = std::max(0L, std::lround(std::isfinite(seconds) ? double(seconds) : 0.0));
  return fmt::format("{}:{:02}", total / 60, total % 60);
}

std::string audio_time_text(float position, float length, bool length_known) {
  if (!length_known) return minutes_seconds(position);
  return fmt::format("{} / {}", minutes_seconds(position), minutes_seconds(length));
}

float audio_played_share(float position, float length, bool length_known) {
  // Written as a negation so that a NaN length is caught along with zero and negative ones. Past
  // the end the share stays at 1: 130 of 120 seconds is a full bar.
  if (!length_known || !(length > 0)) return 0;
  return std::clamp(position / length, 0.0f, 1.0f);
}

}  // namespace drav::agent
