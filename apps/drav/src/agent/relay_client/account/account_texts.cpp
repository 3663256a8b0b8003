#include "agent/relay_client/account/account_texts.h"

#include <array>
#include <charconv>
#include <string_view>

#include "drav/core/civil_date.h"

namespace drav::relay {
namespace {

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void append_number(std::string& out, std::uint64_t n) {
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
  out.append(buf, end);
}

void append_two_digits(std::string& out, unsigned n) {
  out.push_back(char('0' + n / 10));
  out.push_back(char('0' + n % 10));
}

// The month and day of a non-negative time, and the seconds into that day.
core::CivilDate day_of(std::int64_t secs, std::int64_t& time_of_day) {
  if (secs < 0) secs = 0;
  time_of_day = secs % 86400;
  return core::civil_from_days(secs / 86400);
}

void append_month_day(std::string& out, const core::CivilDate& d) {
  out.append(kMonths[d.month - 1]);
  out.push_back(' ');
  append_number(out, d.day);
}

}  // namespace

std::string format_credit_amount(std::int64_t value) {
  // The magnitude as unsigned, so the most negative value has one too.
  const std::uint64_t magnitude = value < 0 ? std::uint64_t(0) - std::uint64_t(value) : std::uint64_t(value);
  char digits[24];
  const std::size_t n = std::size_t(std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
  std::string out;
  out.reserve(n + n / 3 + 1);
  if (value < 0) out.push_back('-');
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

std::string format_calendar_date(std::int64_t unix_seconds) {
  std::int64_t tod = 0;
  const core::CivilDate d = day_of(unix_seconds, tod);
  std::string out;
  out.reserve(16);
  append_month_day(out, d);
  out.append(", ");
  append_number(out, std::uint64_t(d.year));
  return out;
}

std::string format_day_and_time(std::int64_t unix_seconds) {
  std::int64_t tod = 0;
  const core::CivilDate d = day_of(unix_seconds, tod);
  const unsigned h = unsigned(tod / 3600), m = unsigned(tod % 3600 / 60);
  std::string out;
  out.reserve(20);
  append_month_day(out, d);
  out.append(" at ");
  append_number(out, h % 12 == 0 ? 12 : h % 12);
  out.push_back(':');
  append_two_digits(out, m);
  out.append(h < 12 ? " AM" : " PM");
  return out;
}

}  // namespace drav::relay
