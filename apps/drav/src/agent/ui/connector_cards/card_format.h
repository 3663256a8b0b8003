#pragma once
// Dates and numbers as the cards show them. Times are UTC throughout; no locale is used.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "drav/core/clock.h"
#include "drav/core/json/value_fwd.h"

namespace drav::cards {

// Unix seconds of an RFC 3339 date-time (its offset applied).
std::optional<std::int64_t> parse_rfc3339(std::string_view text);
// Unix seconds of a 15-character "%Y%m%dT%H%M%S" stamp, read as UTC.
std::optional<std::int64_t> parse_compact_stamp(std::string_view text);

// "just now", "5 min ago", "in 2 d" … and past thirty days the calendar date; empty when the
// value holds no readable time.
std::string format_card_date(const json::Value& value, const core::Clock& clock = core::system_clock());
// "%Y-%m-%d".
std::string format_card_day(const json::Value& value);
// Two decimals with thousands separators ("—" when not finite, four decimals below 1).
std::string format_card_number(double x);
// Rounded to an integer, halves away from zero, with thousands separators.
std::string format_rounded_number(double x);
// 12.50K, 1.25M, 123B, 2.00T; below 10,000 in full.
std::string format_compact_number(double x);
// "2 KB", "1.0 MB", "512 B".
std::string format_byte_size(std::uint64_t bytes);
// A JSON number as a byte count: truncated, negatives 0, beyond the range the largest count.
std::uint64_t byte_count_of(double x);

}  // namespace drav::cards
