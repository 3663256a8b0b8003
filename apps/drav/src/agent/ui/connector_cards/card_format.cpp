/*
 * Turns JSON times and plain doubles into the short texts the cards print. A date string is cut
 * into fixed-position fields, range-checked in stamp_seconds and reduced to Unix seconds; a JSON
 * number is taken as Unix seconds directly. format_card_date then compares that instant with the
 * clock it is given, while format_card_day needs no clock. The number formatters share
 * format_rounded_number for sign and grouping. Unreadable times come back as an empty string, and
 * values too large for an integer type are clamped before the cast.
 */
#include "agent/ui/connector_cards/card_format.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "agent/ui/helpers/text_format.h"
#include "drav/core/civil_date.h"
#include "drav/core/json/value.h"
#include "drav/core/utf8.h"

namespace drav::cards {

namespace {

using core::days_from_civil;

// Centuries are leap years only when divisible by 400: 2000 is one, 1900 is not.
bool leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// The month indexes the table, so it must be 1 to 12; stamp_seconds tests it before calling.
unsigned days_in_month(std::int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// Reads exactly n ASCII digits, with no sign or blanks. On failure `out` may be untouched or hold
// a partial value, so callers must not use it then.
bool digits(std::string_view s, std::size_t at, std::size_t n, unsigned& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + unsigned(s[i] - '0');
  }
  return true;
}

// Second 60 is accepted for leap seconds and counts as the first second of the next minute. The
// month test stands before days_in_month because the short circuit keeps a bad month away from the
// table.
std::optional<std::int64_t> stamp_seconds(unsigned y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s) {
  if (mo < 1 || mo > 12 || d < 1 || d > days_in_month(y, mo) || h > 23 || mi > 59 || s > 60) return std::nullopt;
  return days_from_civil(y, mo, d) * 86400 + std::int64_t(h) * 3600 + std::int64_t(mi) * 60 + std::int64_t(s);
}

// Floor division by a day.
std::int64_t day_of(std::int64_t secs) { return secs / 86400 - (secs % 86400 < 0 ? 1 : 0); }

// Callers check this before they convert a day to a calendar date, because a clamped number of
// seconds still gives a day count far outside 32 bits.
bool day_in_range(std::int64_t day) {
  return day >= std::numeric_limits<std::int32_t>::min() && day <= std::numeric_limits<std::int32_t>::max();
}

// Seconds of a JSON number, truncated toward zero and held in range.
std::optional<std::int64_t> number_seconds(const json::Value& v) {
  const double x = v.get<double>();
  if (!std::isfinite(x)) return std::nullopt;
  // The literal is 2^63, which a double holds exactly while the largest int64 it does not.
  // Comparing with >= catches each value whose cast would be undefined.
  if (x >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (x <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return std::int64_t(std::trunc(x));
}

std::string with_commas(std::uint64_t magnitude) {
  std::string digits_text = std::to_string(magnitude);
  std::string out;
  out.reserve(digits_text.size() + digits_text.size() / 3);
  for (std::size_t i = 0; i < digits_text.size(); ++i) {
    // A comma goes in wherever the digits left are a multiple of three: in 1234567 that is at i =
    // 1 (6 left) and i = 4 (3 left), giving 1,234,567.
    if (i != 0 && (digits_text.size() - i) % 3 == 0) out += ',';
    out += digits_text[i];
  }
  return out;
}

}  // namespace

std::optional<std::int64_t> parse_rfc3339(std::string_view s) {
  unsigned y, mo, d, h, mi, sec;
  // Twenty characters are the 19 of date and time plus at least a "Z", so the fixed positions read
  // below are all within the text.
  if (s.size() < 20) return std::nullopt;
  if (!digits(s, 0, 4, y) || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' || !digits(s, 8, 2, d)) return std::nullopt;
  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return std::nullopt;
  if (!digits(s, 11, 2, h) || s[13] != ':' || !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, sec))
    return std::nullopt;
  // A fraction needs at least one digit after the point, but its value is dropped: 10:00:00.9
  // counts as 10:00:00.
  std::size_t i = 19;
  if (i < s.size() && s[i] == '.') {
    ++i;
    const std::size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == start) return std::nullopt;
  }
  if (i >= s.size()) return std::nullopt;
  std::int64_t offset = 0;
  if (s[i] == 'Z' || s[i] == 'z') {
    ++i;
  } else if (s[i] == '+' || s[i] == '-') {
    unsigned oh, om;
    if (!digits(s, i + 1, 2, oh) || i + 3 >= s.size() || s[i + 3] != ':' || !digits(s, i + 4, 2, om)) return std::nullopt;
    if (oh > 23 || om > 59) return std::nullopt;
    offset = (std::int64_t(oh) * 3600 + std::int64_t(om) * 60) * (s[i] == '-' ? -1 : 1);
    i += 6;
  } else {
    return std::nullopt;
  }
  // Anything left after the zone makes the whole text invalid.
  if (i != s.size()) return std::nullopt;
  auto t = stamp_seconds(y, mo, d, h, mi, sec);
  if (!t) return std::nullopt;
  // The offset is how far local time runs ahead of UTC, so it is subtracted: 12:00:00+02:00
  // becomes 10:00:00 UTC.
  return *t - offset;
}

std::optional<std::int64_t> parse_compact_stamp(std::string_view s) {
  unsigned y, mo, d, h, mi, sec;
  if (s.size() != 15 || s[8] != 'T') return std::nullopt;
  if (!digits(s, 0, 4, y) || !digits(s, 4, 2, mo) || !digits(s, 6, 2, d) || !digits(s, 9, 2, h) ||
      !digits(s, 11, 2, mi) || !digits(s, 13, 2, sec))
    return std::nullopt;
  return stamp_seconds(y, mo, d, h, mi, sec);
}

std::string format_card_date(const json::Value& value, const core::Clock& clock) {
  std::optional<std::int64_t> t;
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    t = parse_rfc3339(s);
    if (!t) t = parse_compact_stamp(s);
  } else if (value.is_number()) {
    t = number_seconds(value);
  }
  if (!t) return {};
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(clock.system_now().time_since_epoch()).count();
  // number_seconds may return either end of the int64 range, and subtracting that from the present
  // would overflow 64 bits.
  const __int128 d = __int128(now) - __int128(*t);
  auto calendar = [&]() -> std::string {
    const std::int64_t day = day_of(*t);
    if (!day_in_range(day)) return {};
    return agent::format_short_date(std::chrono::sys_seconds(std::chrono::seconds(*t)));
  };
  // Divisions drop the remainder, so 3599 seconds read "59 min ago" and 3600 read "1 h ago". From
  // 2592000 seconds, thirty days, the calendar date takes over.
  if (d >= 0) {
    if (d < 60) return "just now";
    if (d < 3600) return fmt::format("{} min ago", std::int64_t(d / 60));
    if (d < 86400) return fmt::format("{} h ago", std::int64_t(d / 3600));
    if (d < 2592000) return fmt::format("{} d ago", std::int64_t(d / 86400));
    return calendar();
  }
  const __int128 u = -d;
  if (u < 60) return "in under a minute";
  if (u < 3600) return fmt::format("in {} min", std::int64_t(u / 60));
  if (u < 86400) return fmt::format("in {} h", std::int64_t(u / 3600));
  if (u < 2592000) return fmt::format("in {} d", std::int64_t(u / 86400));
  return calendar();
}

// Only numbers are converted. A string is cut to its first ten characters without being parsed, so
// "2024-05-01T10:00:00Z" gives "2024-05-01" and other text passes through shortened.
std::string format_card_day(const json::Value& value) {
  if (value.is_number()) {
    const auto t = number_seconds(value);
    if (!t) return {};
    const std::int64_t day = day_of(*t);
    if (!day_in_range(day)) return {};
    const core::CivilDate c = core::civil_from_days(day);
    return fmt::format("{:04}-{:02}-{:02}", c.year, c.month, c.day);
  }
  if (value.is_string()) return std::string(core::truncate_chars(value.get_ref<const std::string&>(), 10));
  return {};
}

std::string format_rounded_number(double x) {
  std::int64_t n = 0;
  if (std::isnan(x)) n = 0;
  else if (x >= 9.2233720368547758e18) n = std::numeric_limits<std::int64_t>::max();
  else if (x <= -9.2233720368547758e18) n = std::numeric_limits<std::int64_t>::min();
  else n = std::int64_t(std::round(x));
  // Negating in unsigned arithmetic also works for the smallest int64, whose magnitude does not
  // fit a signed 64-bit integer.
  const std::uint64_t magnitude = n < 0 ? std::uint64_t(0) - std::uint64_t(n) : std::uint64_t(n);
  return (n < 0 ? "-" : "") + with_commas(magnitude);
}

std::string format_card_number(double x) {
  if (!std::isfinite(x)) return "\u2014";
  if (x != 0 && std::fabs(x) < 1) return fmt::format("{:.4f}", x);
  // Rounding to hundredths before the split lets a carry reach the whole part: 1.999 becomes 200
  // hundredths and prints 2.00. For -1234.5 the parts are 1234 and 50, printed as -1,234.50.
  const double hundredths = std::round(std::fabs(x) * 100.0);
  const double whole = std::floor(hundredths / 100.0);
  const double frac = std::fmod(hundredths, 100.0);
  const int cents = frac >= 0 && frac < 100 ? int(frac) : 0;
  return fmt::format("{}.{:02}", format_rounded_number(x < 0 ? -whole : whole), cents);
}

std::string format_compact_number(double x) {
  const double a = std::fabs(x);
  double divisor = 0;
  const char* suffix = "";
  if (a >= 1e12) divisor = 1e12, suffix = "T";
  else if (a >= 1e9) divisor = 1e9, suffix = "B";
  else if (a >= 1e6) divisor = 1e6, suffix = "M";
  else if (a >= 1e4) divisor = 1e3, suffix = "K";
  else return format_rounded_number(x);
  const double s = x / divisor;
  // Two decimals are kept while the scaled value is below 100: 12500 gives 12.50K, and 123 billion
  // gives 123B.
  if (std::fabs(s) < 100) return fmt::format("{:.2f}{}", s, suffix);
  return fmt::format("{:.0f}{}", s, suffix);
}

std::string format_byte_size(std::uint64_t bytes) {
  if (bytes >= 1048576) return fmt::format("{:.1f} MB", double(bytes) / 1048576.0);
  if (bytes >= 1024) return fmt::format("{:.0f} KB", double(bytes) / 1024.0);
  return fmt::format("{} B", bytes);
}

std::uint64_t byte_count_of(double x) {
  // Written as a negated comparison so that NaN ends up here along with zero and negatives.
  if (!(x > 0)) return 0;
  // As a double this literal is 2^64, the first value that does not fit.
  if (x >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return std::uint64_t(x);
}

}  // namespace drav::cards
