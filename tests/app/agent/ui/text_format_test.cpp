/*
 * Pins the exact wording of counts, durations, ages, dates and the saved-conversations notice, and
 * the removal of indentation from fenced code in markdown. Most tests are tables of input and
 * expected text whose rows sit on both sides of a unit change. Times are passed in rather than
 * read from the clock, so results do not depend on when the tests run.
 */
#include "agent/ui/helpers/text_format.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace drav::agent;
using namespace std::chrono;

TEST(TextFormat, CompactCount) {
  // A tie at one decimal goes to the even digit: 1.25 gives 1.2 and 1.35 gives 1.4. The unit is
  // chosen before rounding, so 999999 stays in thousands as 1000.0k.
  const std::vector<std::pair<std::uint64_t, std::string>> cases = {
      {0, "0"},         {999, "999"},        {1000, "1.0k"},       {1250, "1.2k"},     {1350, "1.4k"},
      {12345, "12.3k"}, {999999, "1000.0k"}, {1000000, "1.0M"},    {1500000, "1.5M"},  {1250000, "1.2M"},
  };
  for (const auto& [n, want] : cases) EXPECT_EQ(format_compact_count(n), want) << n;
}

TEST(TextFormat, RunTime) {
  // At most two units are shown and hours are the largest: 90061 s is 25 h, 1 min and 1 s, and the
  // last second is dropped.
  const std::vector<std::pair<std::uint64_t, std::string>> cases = {
      {0, "0s"}, {59, "59s"}, {60, "1m 0s"}, {65, "1m 5s"}, {3599, "59m 59s"}, {3600, "1h 0m"}, {7200, "2h 0m"},
      {90061, "25h 1m"},
  };
  for (const auto& [s, want] : cases) EXPECT_EQ(format_run_time(s), want) << s;
}

TEST(TextFormat, RelativeAge) {
  const system_clock::time_point now = system_clock::time_point(seconds(1'800'000'000));
  // Ages round down to whole units, so 7199 s is still 1 hr. Weeks take over at 14 days, and 20
  // days remain 2 weeks.
  const std::vector<std::pair<seconds, std::string>> cases = {
      {seconds(0), "just now"},         {seconds(59), "just now"},        {seconds(60), "1 min ago"},
      {seconds(119), "1 min ago"},      {seconds(120), "2 mins ago"},     {seconds(3599), "59 mins ago"},
      {seconds(3600), "1 hr ago"},      {seconds(7199), "1 hr ago"},      {seconds(7200), "2 hrs ago"},
      {seconds(86400), "1 day ago"},    {seconds(172800), "2 days ago"},  {days(13), "13 days ago"},
      {days(14), "2 weeks ago"},        {days(20), "2 weeks ago"},        {days(21), "3 weeks ago"},
  };
  for (const auto& [ago, want] : cases) EXPECT_EQ(format_relative_age(now - ago, now), want) << ago.count();
  // A stamp ahead of now does not produce a negative age.
  EXPECT_EQ(format_relative_age(now + hours(3), now), "just now");
}

TEST(TextFormat, DayMonthYearInTheStampsOwnOffset) {
  // 2025-03-04 23:30 UTC.
  const sys_seconds utc = sys_days(year(2025) / March / 4) + hours(23) + minutes(30);
  // One hour past 23:30 UTC is 00:30 on the next day, so the offset has to be applied before the
  // date is taken.
  EXPECT_EQ(format_day_month_year({utc, hours(1)}), "5 Mar 2025");
  EXPECT_EQ(format_day_month_year({utc, seconds(0)}), "4 Mar 2025");
  EXPECT_EQ(format_day_month_year({sys_days(year(2025) / January / 1) + hours(2), -hours(5)}), "31 Dec 2024");
  EXPECT_EQ(format_short_date(sys_days(year(987) / December / 25)), "25 Dec 0987");
}

TEST(TextFormat, ConversationsNoticeSentence) {
  // The second number counts accounts, not conversations, so the total is 2 + 1 + 0 = 3. Parts
  // that are zero are left out, and the flag picks the wording before the dash.
  EXPECT_EQ(pluralized_count_text({2, 1, 1, 0}, false),
            "3 saved conversations on this device belong to accounts you are not signed in to — 2 in 1 other "
            "account signed in on this device, 1 saved while signed out.");
  EXPECT_EQ(pluralized_count_text({0, 0, 0, 1}, true),
            "1 saved conversation on this device is not part of this account — 1 still in Drav's older, "
            "pre-account folder.");
  EXPECT_EQ(pluralized_count_text({3, 2, 0, 2}, true),
            "5 saved conversations on this device are not part of this account — 3 in 2 other accounts signed in "
            "on this device, 2 still in Drav's older, pre-account folder.");
  EXPECT_EQ(pluralized_count_text({0, 0, 1, 0}, false),
            "1 saved conversation on this device belongs to accounts you are not signed in to — 1 saved while "
            "signed out.");
  EXPECT_EQ(pluralized_count_text({}, true), std::nullopt);
}

TEST(FenceIndent, IndentedFenceMovesToTheMargin) {
  // The result is a view that can point into the input, as the next test shows, so keep both
  // strings alive while it is used.
  std::string storage;
  const std::string in = "   ```rust\n      let x = 1;\n   ```";
  // The fence is indented by 3, so the code line goes from 6 spaces to 3.
  EXPECT_EQ(normalize_markdown_source(in, storage), "```rust\n   let x = 1;\n```");
  const std::string tilde = "- item\n  ~~~\n    code\n  ~~~\nafter\n";
  EXPECT_EQ(normalize_markdown_source(tilde, storage), "- item\n~~~\n  code\n~~~\nafter\n");
  // A closing fence of the other kind still closes; only spaces and tabs are dropped.
  const std::string mixed = "  ```\n\tx\n  y\n  ~~~\n  z";
  EXPECT_EQ(normalize_markdown_source(mixed, storage), "```\nx\ny\n~~~\n  z");
  // Lines keep what is left of their indentation past the fence's.
  EXPECT_EQ(normalize_markdown_source("  ```\n a\n     b\n", storage), "```\na\n   b\n");
}

TEST(FenceIndent, NoFenceIsTheSameText) {
  std::string storage = "untouched";
  const std::string in = "plain `code` and ``two`` ticks\n  indented\n";
  const std::string_view out = normalize_markdown_source(in, storage);
  // Comparing pointers, not just text, proves that nothing was copied.
  EXPECT_EQ(out.data(), in.data());
  EXPECT_EQ(out.size(), in.size());
  EXPECT_EQ(storage, "untouched");
}

}  // namespace
