/*
 * Checks the plain functions behind the hand-off dialog: reading an end time, wording and pricing
 * a duration, warning about a repository and reading the confirm hook. The current time is passed
 * in as minutes since midnight, so results don't depend on when the tests run, and accepted end
 * times come back as seconds from that moment. The only state outside the functions is one
 * environment variable, which the last test sets and clears itself.
 */
#include <gtest/gtest.h>

#include "app/services/handoff_rules.h"

namespace drav::app {
namespace {

// For example, 17:00 is 17 * 60 = 1020.
constexpr std::uint32_t at(int h, int m) { return std::uint32_t(h * 60 + m); }

// Turns a result into text, seconds or error message, so that one table can hold both kinds of
// case.
std::string outcome(std::string_view text, std::uint32_t now) {
  auto r = parse_until_time(text, now);
  return r ? std::to_string(*r) : std::string(until_error_text(r.error()));
}

TEST(UntilTime, AtFiveInTheAfternoon) {
  struct Case {
    std::string text, want;
  };
  // 17:30 is exactly the shortest run, and 01:00 is 8 hours across midnight, exactly the longest;
  // 02:00 would be 9. 4294967296 is 2^32, which cut to 32 bits would become hour 0 and pass as
  // midnight.
  for (const Case& c : {Case{"18:00", "3600"}, Case{"17:20", "The shortest run is 30 minutes."},
                        Case{"17:30", "1800"}, Case{"16:00", "That time has passed."},
                        Case{"17:00", "That time has passed."}, Case{"02:00", "Drav in the cloud runs for up to 8 hours at a time."},
                        Case{"01:00", "28800"}, Case{"24:00", "Give a time as HH:MM."}, Case{"9", "Give a time as HH:MM."},
                        Case{"9:60", "Give a time as HH:MM."}, Case{"-1:30", "Give a time as HH:MM."},
                        Case{" 18 : 05 ", "3900"}, Case{"+18:+00", "3600"}, Case{"18:", "Give a time as HH:MM."},
                        Case{"4294967296:00", "Give a time as HH:MM."}})
    EXPECT_EQ(outcome(c.text, at(17, 0)), c.want) << c.text;
}

// A time up to 8 hours back has passed; further back it means tomorrow. At 23:00, 15:00 is exactly
// 8 hours ago, while 14:59 becomes tomorrow's, 15 h 59 min ahead, and fails as too long.
TEST(UntilTime, AtElevenAtNightTomorrowCounts) {
  EXPECT_EQ(outcome("01:30", at(23, 0)), "9000");
  EXPECT_EQ(outcome("07:00", at(23, 0)), "28800");
  EXPECT_EQ(outcome("07:01", at(23, 0)), "Drav in the cloud runs for up to 8 hours at a time.");
  EXPECT_EQ(outcome("15:00", at(23, 0)), "That time has passed.");
  EXPECT_EQ(outcome("14:59", at(23, 0)), "Drav in the cloud runs for up to 8 hours at a time.");
}

TEST(HandoffDialog, FormatDuration) {
  struct Case {
    std::uint64_t s;
    std::string text;
  };
  for (const Case& c : {Case{1800, "30 minutes"}, Case{3600, "1 hour"}, Case{5400, "1h 30m"}, Case{7200, "2 hours"},
                        Case{28800, "8 hours"}, Case{3660, "1h 1m"}})
    EXPECT_EQ(format_duration(c.s), c.text) << c.s;
}

// Seconds times hourly credits over 3600, rounded up: 1800 * 7 / 3600 is 3.5 and gives 4, while an
// exact 14 is not raised.
TEST(HandoffDialog, MaximumCreditsRoundUp) {
  EXPECT_EQ(handoff_max_credits(1800, 10), 5u);
  EXPECT_EQ(handoff_max_credits(1800, 7), 4u);  // 3.5
  EXPECT_EQ(handoff_max_credits(7200, 7), 14u);
}

TEST(HandoffDialog, DurationChoices) {
  EXPECT_EQ(handoff_duration_of(0, "", at(9, 0)).seconds, 1800u);
  // The text counts for choice 2 only; the fixed choices ignore whatever was typed.
  EXPECT_EQ(handoff_duration_of(1, "nonsense", at(9, 0)).seconds, 7200u);
  EXPECT_EQ(handoff_duration_of(2, "10:00", at(9, 0)).seconds, 3600u);
  EXPECT_EQ(handoff_duration_of(2, "", at(9, 0)).error, UntilError::NotATime);
}

TEST(HandoffDialog, RepoWarnings) {
  RepositoryContext c;
  c.github_repo = "ada/site";
  c.branch = "main";
  c.changed_entries = 2;
  c.unpushed_commits = 1;
  EXPECT_EQ(handoff_repo_warnings(c),
            (std::vector<std::string>{
                "2 uncommitted changes on this computer won't be in the cloud. Commit and push first if they matter.",
                "1 commits here aren't pushed yet \u2014 Drav in the cloud starts from what's on GitHub."}));
  c.branch.reset();  // not a GitHub repository without both
  EXPECT_TRUE(handoff_repo_warnings(c).empty());
  RepositoryContext clean;
  clean.github_repo = "ada/site";
  clean.branch = "main";
  clean.unpushed_commits = 0;
  EXPECT_TRUE(handoff_repo_warnings(clean).empty());
}

TEST(HandoffDialog, TheTestConfirmHookTakesWholeSeconds) {
  struct Case {
    std::optional<std::string> value;
    std::optional<std::uint64_t> want;
  };
  // The largest 64-bit value is accepted, and one more is refused instead of wrapping to zero.
  for (const Case& c : {Case{"3600", 3600}, Case{" +1800 ", 1800}, Case{"18446744073709551615", UINT64_MAX},
                        Case{"18446744073709551616", std::nullopt}, Case{"1h", std::nullopt}, Case{"  ", std::nullopt},
                        Case{"-5", std::nullopt}, Case{std::nullopt, std::nullopt}}) {
    // The variable belongs to the whole process, so it is removed again after the loop.
    if (c.value) ::setenv("DRAV_TEST_HANDOFF_CONFIRM", c.value->c_str(), 1);
    else ::unsetenv("DRAV_TEST_HANDOFF_CONFIRM");
    EXPECT_EQ(handoff_test_confirm_seconds(), c.want) << c.value.value_or("(unset)");
  }
  ::unsetenv("DRAV_TEST_HANDOFF_CONFIRM");
}

}  // namespace
}  // namespace drav::app
