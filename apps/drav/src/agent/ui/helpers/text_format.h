#pragma once
// The short texts the interface shows for counts, run times, ages and dates, and the
// Markdown source clean-up before rendering.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace drav::agent {

// "999", "1.0k", "12.3k", "1.5M": one decimal of the exact value, ties to even.
std::string format_compact_count(std::uint64_t count);
// The "{:.N}" form: `decimals` decimals of the exact value, ties to even; "NaN", "inf", "-inf".
std::string format_fixed(double value, int decimals);
// "59s", "1m 5s", "2h 0m".
std::string format_run_time(std::uint64_t seconds);
// "just now", "1 min ago", "5 mins ago", "2 hrs ago", "1 day ago", "2 weeks ago".
std::string format_relative_age(std::chrono::system_clock::time_point stamp,
                                std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// A moment with the UTC offset it was written in.
struct OffsetDateTime {
  std::chrono::sys_seconds utc;
  std::chrono::seconds offset{0};
};
// "5 Mar 2025", the date in the stamp's own offset, English month names.
std::string format_day_month_year(const OffsetDateTime& when);
// The same for a UTC moment.
std::string format_short_date(std::chrono::sys_seconds utc);

struct OutsideConversationCounts {
  std::uint64_t other_accounts_conversations = 0;  // in other accounts
  std::uint64_t other_accounts = 0;                // how many other accounts
  std::uint64_t signed_out = 0;                    // saved while signed out
  std::uint64_t legacy = 0;                        // still in the older pre-account folder
  std::uint64_t total() const { return other_accounts_conversations + signed_out + legacy; }
};
// The one sentence about conversations on this device outside the signed-in account, or
// nothing when there are none.
std::optional<std::string> pluralized_count_text(const OutsideConversationCounts& counts, bool signed_in);

// Code fences a model indented (inside a list item, say) moved back to the margin, their
// lines keeping their indentation relative to the fence. A text without "```" or "~~~"
// comes back as the same view; `storage` holds a rebuilt text.
std::string_view normalize_markdown_source(std::string_view text, std::string& storage);

}  // namespace drav::agent
