#pragma once
// Row groups of the Privacy and Features pages: where data lives, conversation sync, the
// session limits and the toast duration, with their two number fields.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace drav::app {

// "Maximum blocks per session": an optional "+" and ASCII digits (surrounding white space
// trimmed), clamped to 100..5000; none when it does not parse or overflows 64 bits.
std::optional<std::uint64_t> parse_max_blocks(std::string_view text);
// "Toast notifications stay visible for": a decimal float clamped to 2..30 (infinity to 30);
// none when it does not parse or is not a number.
std::optional<float> parse_toast_seconds(std::string_view text);
// The toast field's text: the value rounded to a whole number.
std::string toast_seconds_text(float seconds);

void data_location_rows(bool crash_reports_on);
void sync_conversations_row(bool& sync_conversations, bool disabled_by_env, bool& changed);
void session_limits_rows(std::uint64_t& max_blocks, bool& show_help_block, bool& agent_first, bool& changed);
void toast_duration_row(float& notif_toast_secs, bool& changed);

}  // namespace drav::app
