/*
 * Turns the hand-off form's choices into a duration, a price limit and warning texts. A choice
 * goes through handoff_duration_of, which hands typed times to parse_until_time; the result is
 * either seconds or an error that until_error_text words for the user. The functions share no
 * state, and the current time is passed in as minutes since midnight, so the time rules can be
 * worked through with fixed numbers.
 */
#include "app/services/handoff_rules.h"

#include <charconv>
#include <cstdlib>
#include <ctime>

#include "drav/core/unicode.h"

namespace drav::app {

namespace {

// An optional "+" and decimal digits only, within 32 bits.
std::optional<std::uint32_t> whole_number(std::string_view s) {
  // Trimming each number on its own means "18 : 05" is accepted as a time.
  s = core::trim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint32_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

std::string_view until_error_text(UntilError e) {
  switch (e) {
    case UntilError::NotATime: return "Give a time as HH:MM.";
    case UntilError::Passed: return "That time has passed.";
    case UntilError::TooLong: return "Drav in the cloud runs for up to 8 hours at a time.";
    case UntilError::TooShort: break;
  }
  return "The shortest run is 30 minutes.";
}

// Picks the next occurrence of the clock time and accepts waits from 30 to 480 minutes. A second
// colon lands in the minutes text and makes it NotATime.
std::expected<std::uint64_t, UntilError> parse_until_time(std::string_view text, std::uint32_t now) {
  text = core::trim(text);
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::unexpected(UntilError::NotATime);
  const auto hours = whole_number(text.substr(0, colon));
  const auto minutes = whole_number(text.substr(colon + 1));
  if (!hours || !minutes || *hours > 23 || *minutes > 59) return std::unexpected(UntilError::NotATime);
  const std::int64_t target = std::int64_t(*hours) * 60 + *minutes, at = now;
  std::int64_t wait;
  if (target > at) {
    wait = target - at;
    if (wait > 480) return std::unexpected(UntilError::TooLong);
  } else {
    // The time is read as tomorrow's. At 23:00, "01:00" gives 60 + 1440 - 1380 = 120 minutes.
    wait = target + 1440 - at;
    // Too far ahead either way, so the nearer reading picks the message: at 14:00, "13:00" is 60
    // minutes back and has Passed, while at 20:00, "06:00" is 840 back and counts as TooLong. The
    // current minute itself is Passed.
    if (wait > 480) return std::unexpected(at - target <= 480 ? UntilError::Passed : UntilError::TooLong);
  }
  if (wait * 60 < 1800) return std::unexpected(UntilError::TooShort);
  return std::uint64_t(wait) * 60;
}

std::string format_duration(std::uint64_t seconds) {
  // Leftover seconds are dropped: 5459 gives 1 and 30, shown as "1h 30m".
  const std::uint64_t h = seconds / 3600, m = seconds / 60 % 60;
  if (h == 0) return std::to_string(m) + " minutes";
  if (h == 1 && m == 0) return "1 hour";
  if (m != 0) return std::to_string(h) + "h " + std::to_string(m) + "m";
  return std::to_string(h) + " hours";
}

std::uint32_t local_minutes_now() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return std::uint32_t(local.tm_hour * 60 + local.tm_min);
}

std::uint64_t handoff_max_credits(std::uint64_t seconds, std::uint64_t rate) {
  // hours × rate, rounded up, in whole numbers.
  return (seconds * rate + 3599) / 3600;
}

std::vector<std::string> handoff_repo_warnings(const RepositoryContext& c) {
  std::vector<std::string> out;
  // Without both a GitHub repository and a branch there is nothing to compare with, so no warnings
  // are made.
  if (!c.github_repo || !c.branch) return out;
  if (c.changed_entries != 0)
    out.push_back(std::to_string(c.changed_entries) +
                  " uncommitted changes on this computer won't be in the cloud. Commit and push first if they matter.");
  if (c.unpushed_commits && *c.unpushed_commits != 0)
    out.push_back(std::to_string(*c.unpushed_commits) +
                  " commits here aren't pushed yet \u2014 Drav in the cloud starts from what's on GitHub.");
  return out;
}

HandoffDuration handoff_duration_of(int choice, std::string_view until_text, std::uint32_t now_minutes) {
  if (choice == 0) return {1800, std::nullopt};
  if (choice == 1) return {7200, std::nullopt};
  // Any choice other than 0 or 1 is read as the typed time.
  auto parsed = parse_until_time(until_text, now_minutes);
  if (!parsed) return {std::nullopt, parsed.error()};
  return {*parsed, std::nullopt};
}

std::optional<std::uint64_t> handoff_test_confirm_seconds() {
  const char* v = std::getenv("DRAV_TEST_HANDOFF_CONFIRM");
  if (!v) return std::nullopt;
  std::string_view t = core::trim(v);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  for (char c : t)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t n = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), n);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
  return n;
}

}  // namespace drav::app
