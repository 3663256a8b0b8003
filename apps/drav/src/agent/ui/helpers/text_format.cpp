/*
 * Turns counts, numbers, durations, ages and dates into short English text, and removes the
 * indentation around fenced code blocks in Markdown. The functions keep no state between calls,
 * and the clock-dependent one takes the current time as an argument, so equal inputs give equal
 * text. Durations and ages are cut down by integer division, while decimals are rounded. The
 * Markdown pass is the one that hands back a view instead of an owned string, so its caller has
 * lifetimes to mind.
 */
#include "agent/ui/helpers/text_format.h"

#include <array>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "drav/core/unicode.h"

namespace drav::agent {
namespace {

// One decimal of value / divisor with the given suffix; to_chars rounds the exact binary
// value (ties to even) and reads no locale.
std::string one_decimal(std::uint64_t count, double divisor, std::string_view suffix) {
  std::array<char, 64> buf{};
  const double v = double(count) / divisor;
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, 1);
  std::string out(buf.data(), r.ptr);
  out.append(suffix);
  return out;
}

constexpr std::array<std::string_view, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string_view plural(std::uint64_t n) { return n == 1 ? "" : "s"; }

}  // namespace

// Below 1000 the count stays exact; above that it keeps one decimal. 1250 becomes 1.25, an exact
// tie, and so reads "1.2k".
std::string format_compact_count(std::uint64_t count) {
  if (count < 1000) return std::to_string(count);
  if (count < 1'000'000) return one_decimal(count, 1000.0, "k");
  return one_decimal(count, 1'000'000.0, "M");
}

std::string format_fixed(double value, int decimals) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The largest double has 309 digits before the point, so with a sign and the point there is
  // still room for 89 decimals.
  std::array<char, 400> buf{};
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, decimals);
  return std::string(buf.data(), r.ptr);
}

std::string format_run_time(std::uint64_t s) {
  if (s < 60) return fmt::format("{}s", s);
  if (s < 3600) return fmt::format("{}m {}s", s / 60, s % 60);
  // From an hour on the seconds are dropped, not rounded: 3725 gives "1h 2m".
  return fmt::format("{}h {}m", s / 3600, (s % 3600) / 60);
}

std::string format_relative_age(std::chrono::system_clock::time_point stamp, std::chrono::system_clock::time_point now) {
  // This must come before the cast below: a negative difference would wrap to a huge unsigned age.
  if (stamp > now) return "just now";
  const auto elapsed = std::uint64_t(std::chrono::duration_cast<std::chrono::seconds>(now - stamp).count());
  if (elapsed < 60) return "just now";
  if (elapsed < 3600) return fmt::format("{} min{} ago", elapsed / 60, elapsed < 120 ? "" : "s");
  if (elapsed < 86400) return fmt::format("{} hr{} ago", elapsed / 3600, elapsed < 7200 ? "" : "s");
  if (elapsed < 1209600) return fmt::format("{} day{} ago", elapsed / 86400, elapsed < 172800 ? "" : "s");
  // Days run up to 13, so the week count starts at 2 and needs no singular.
  return fmt::format("{} weeks ago", elapsed / 604800);
}

std::string format_short_date(std::chrono::sys_seconds utc) {
  const std::chrono::year_month_day ymd{std::chrono::floor<std::chrono::days>(utc)};
  // Months count from 1 and the table from 0.
  return fmt::format("{} {} {:04}", unsigned(ymd.day()), kMonths[unsigned(ymd.month()) - 1], int(ymd.year()));
}

std::string format_day_month_year(const OffsetDateTime& when) {
  // Adding the offset first makes the day the local one: 23:30 UTC with an offset of one hour
  // shows the next date.
  return format_short_date(when.utc + when.offset);
}

std::optional<std::string> pluralized_count_text(const OutsideConversationCounts& c, bool signed_in) {
  const std::uint64_t e = c.total();
  if (e == 0) return std::nullopt;
  std::string parts;
  auto add = [&](std::string part) {
    if (!parts.empty()) parts += ", ";
    parts += part;
  };
  if (c.other_accounts_conversations != 0)
    add(fmt::format("{} in {} other account{} signed in on this device", c.other_accounts_conversations,
                    c.other_accounts, plural(c.other_accounts)));
  if (c.signed_out != 0) add(fmt::format("{} saved while signed out", c.signed_out));
  if (c.legacy != 0) add(fmt::format("{} still in Drav's older, pre-account folder", c.legacy));
  const bool one = e == 1;
  const std::string head =
      signed_in ? fmt::format("{} saved conversation{} on this device {} not part of this account", e, plural(e),
                              one ? "is" : "are")
                : fmt::format("{} saved conversation{} on this device {} to accounts you are not signed in to", e,
                              plural(e), one ? "belongs" : "belong");
  return fmt::format("{} — {}.", head, parts);
}

// The result views either `text` or `storage`, so both must outlive it, and `text` must not point
// into `storage`, which is cleared before the copy.
std::string_view normalize_markdown_source(std::string_view text, std::string& storage) {
  if (text.find("```") == std::string_view::npos && text.find("~~~") == std::string_view::npos) return text;
  storage.clear();
  // Lines only ever lose leading characters, so the input's size is enough for the whole output.
  storage.reserve(text.size());
  bool in_fence = false;
  std::size_t indent = 0;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const std::size_t nl = text.find('\n', pos);
    const bool has_nl = nl != std::string_view::npos;
    const std::string_view line = text.substr(pos, has_nl ? nl - pos : std::string_view::npos);
    if (!has_nl && line.empty() && pos == text.size() && pos != 0) break;
    const std::string_view trimmed = core::trim_start(line);
    const std::size_t lead = line.size() - trimmed.size();
    const bool fence = trimmed.starts_with("```") || trimmed.starts_with("~~~");
    if (!in_fence) {
      if (fence) {
        storage.append(trimmed);
        indent = lead;
        in_fence = true;
      } else {
        storage.append(line);
      }
    } else if (fence) {
      storage.append(trimmed);
      in_fence = false;
    } else {
      // Removes at most the opening fence's indentation, counted in bytes, and stops at the first
      // other character. After a fence indented by 4, a line with 6 spaces keeps 2 and a line with
      // 2 keeps none.
      std::size_t drop = 0;
      while (drop < indent && drop < line.size() && (line[drop] == ' ' || line[drop] == '\t')) ++drop;
      storage.append(line.substr(drop));
    }
    if (!has_nl) break;
    storage.push_back('\n');
    pos = nl + 1;
  }
  return storage;
}

}  // namespace drav::agent
