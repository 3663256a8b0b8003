#pragma once
// The readable transcript of one saved conversation, and the small text helpers it shares with
// the export's CSV and the review report.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace drav::agent {
struct SavedConversation;
struct DiffLine;
}  // namespace drav::agent

namespace drav::app {

// Per turn, in turn order, the journal's (name, arguments) of each tool call.
using TurnToolCalls = std::vector<std::vector<std::pair<std::string, std::string>>>;

std::string render_transcript_markdown(const agent::SavedConversation& c, std::string_view conversation_id,
                                       std::uint64_t exported_at, const std::optional<TurnToolCalls>& calls);

// Every carriage return and line feed becomes one space.
std::string single_line(std::string_view text);
// "—" for a blank text, else "|" escaped and the text on one line.
std::string table_cell(std::string_view text);
// The text between fences longer than any backtick run inside it.
std::string fenced_block(std::string_view info, std::string_view text);
// "YYYY-MM-DD", the UTC day of the instant.
std::string format_utc_day(std::uint64_t epoch);
// "—" for 0, else "YYYY-MM-DD HH:MM UTC".
std::string format_utc_minutes(std::uint64_t epoch);
// "" for 0, else "YYYY-MM-DDTHH:MM:SSZ".
std::string format_utc_timestamp(std::uint64_t epoch);
std::string blockquote_lines(std::string_view text);
std::string diff_lines_text(const std::vector<agent::DiffLine>& lines);

}  // namespace drav::app
