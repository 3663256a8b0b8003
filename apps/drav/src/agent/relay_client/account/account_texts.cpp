/*
 * Turns account figures, Unix times and names into the short texts of the account pages. Dates go
 * through day_of, which splits a time into a calendar day and the seconds within it, and are then
 * put together by the small append helpers. Initials walk code points rather than bytes, so
 * multi-byte letters are never cut. Everything is computed from the arguments alone, with no
 * locale or time zone involved.
 */
#include "agent/relay_client/account/account_texts.h"

#include <array>
#include <charconv>
#include <string_view>
#include <utility>

#include "drav/core/civil_date.h"
#include "drav/core/unicode.h"

namespace drav::relay {
namespace {

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The largest 64-bit value has 20 digits, so the conversion cannot run out of buffer; to_chars
// writes no terminator, hence the end pointer.
void append_number(std::string& out, std::uint64_t n) {
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
  out.append(buf, end);
}

// Needs n below 100: 7 gives "07", 42 gives "42".
void append_two_digits(std::string& out, unsigned n) {
  out.push_back(char('0' + n / 10));
  out.push_back(char('0' + n % 10));
}

// The month and day of a non-negative time, and the seconds into that day.
core::CivilDate day_of(std::int64_t secs, std::int64_t& time_of_day) {
  // Clamped before the division, so the remainder stays within 0 to 86399.
  if (secs < 0) secs = 0;
  time_of_day = secs % 86400;
  return core::civil_from_days(secs / 86400);
}

void append_month_day(std::string& out, const core::CivilDate& d) {
  // The month counts from 1, the table from 0.
  out.append(kMonths[d.month - 1]);
  out.push_back(' ');
  append_number(out, d.day);
}

// Digits count as initials too, so a name such as "4you" gives "4".
bool initial_letter(char32_t c) {
  if (c < 128) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return (c > 169 && core::is_alphabetic(c)) || (c > 177 && core::is_numeric(c));
}

bool is_space(char32_t c) { return core::is_white_space(c); }

// The result is a view into s and lives no longer than the text behind it.
std::string_view trimmed(std::string_view s) {
  std::size_t b = 0, e = s.size();
  for (auto c : core::code_points(s)) {
    if (!is_space(c.value)) break;
    b = c.offset + c.length;
  }
  if (b == s.size()) return {};
  // One forward pass remembers the end of the last non-space character; inner spaces are passed
  // over because a later character moves the end on.
  std::size_t last_end = b;
  for (auto c : core::code_points(s.substr(b)))
    if (!is_space(c.value)) last_end = b + c.offset + c.length;
  e = last_end;
  return s.substr(b, e - b);
}

// The first letter of the text, upper-cased; empty when it has none.
std::string first_letter(std::string_view s) {
  for (auto c : core::code_points(s))
    if (initial_letter(c.value)) return core::to_upper(s.substr(c.offset, c.length));
  return {};
}

// The first two white-space separated words of the text.
std::pair<std::string_view, std::string_view> first_two_words(std::string_view s) {
  std::string_view words[2];
  int n = 0;
  std::size_t start = std::string_view::npos;
  for (auto c : core::code_points(s)) {
    if (is_space(c.value)) {
      if (start != std::string_view::npos) {
        words[n++] = s.substr(start, c.offset - start);
        start = std::string_view::npos;
        if (n == 2) break;
      }
    } else if (start == std::string_view::npos) {
      start = c.offset;
    }
  }
  // A word that runs to the end of the text has no space to close it and is taken here. With a
  // single word the second view stays empty.
  if (n < 2 && start != std::string_view::npos) words[n++] = s.substr(start);
  return {words[0], words[1]};
}

}  // namespace

std::string account_initials_from(std::string_view display_name, std::string_view first_name,
                                  std::string_view last_name, std::string_view email) {
  if (const std::string_view name = trimmed(display_name); !name.empty()) {
    const auto [one, two] = first_two_words(name);
    // Only the first word decides whether the display name is used: "Ann - Lee" gives "A", as "-"
    // has no letter, while "- Ann" falls through to the other names.
    if (std::string a = first_letter(one); !a.empty()) return a + first_letter(two);
  }
  std::string first = first_letter(trimmed(first_name)), last = first_letter(trimmed(last_name));
  if (!first.empty() || !last.empty()) return first + last;
  // Without an "@" the find gives npos and the whole text is used.
  if (std::string e = first_letter(trimmed(email.substr(0, email.find('@')))); !e.empty()) return e;
  return "D";
}

std::string format_credit_amount(std::int64_t value) {
  // The magnitude as unsigned, so the most negative value has one too; written from the right.
  std::uint64_t magnitude = value < 0 ? std::uint64_t(0) - std::uint64_t(value) : std::uint64_t(value);
  char buf[32];
  char* p = buf + sizeof buf;
  int digits = 0;
  do {
    // The comma goes in before every fourth digit from the right: 1234 writes 4, 3, 2, then ","
    // and 1. Testing before the digit keeps a comma from leading 123.
    if (digits > 0 && digits % 3 == 0) *--p = ',';
    *--p = char('0' + magnitude % 10);
    magnitude /= 10;
    ++digits;
  } while (magnitude != 0);
  if (value < 0) *--p = '-';
  return std::string(p, std::size_t(buf + sizeof buf - p));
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
  // For 80000 seconds into the day this gives hour 22 and minute 13, written "10:13 PM".
  const unsigned h = unsigned(tod / 3600), m = unsigned(tod % 3600 / 60);
  std::string out;
  out.reserve(20);
  append_month_day(out, d);
  out.append(" at ");
  // Hours 0 and 12 both show as 12; the AM or PM below tells them apart.
  append_number(out, h % 12 == 0 ? 12 : h % 12);
  out.push_back(':');
  append_two_digits(out, m);
  out.append(h < 12 ? " AM" : " PM");
  return out;
}

}  // namespace drav::relay
