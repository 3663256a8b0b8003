#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "agent/relay_client/account/account_texts.h"

namespace drav::relay {
namespace {

TEST(AmountDateTexts, CreditAmountsGroupDigitsByThree) {
  struct Case {
    std::int64_t value;
    const char* text;
  };
  for (const Case& c : {Case{0, "0"}, Case{100, "100"}, Case{-100, "-100"}, Case{999, "999"}, Case{1000, "1,000"},
                        Case{-1000, "-1,000"}, Case{1234, "1,234"}, Case{1234567, "1,234,567"},
                        Case{-25000, "-25,000"}, Case{100000, "100,000"},
                        Case{std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807"},
                        Case{std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"}}) {
    EXPECT_EQ(format_credit_amount(c.value), c.text) << c.value;
  }
}

TEST(AmountDateTexts, CalendarDatesAreUtcAndNeverBefore1970) {
  struct Case {
    std::int64_t secs;
    const char* text;
  };
  for (const Case& c : {Case{0, "Jan 1, 1970"}, Case{-5, "Jan 1, 1970"}, Case{951782400, "Feb 29, 2000"},
                        Case{1700000000, "Nov 14, 2023"}, Case{951868799, "Feb 29, 2000"},
                        Case{951868800, "Mar 1, 2000"}, Case{4102444800, "Jan 1, 2100"},
                        Case{1735689599, "Dec 31, 2024"}}) {
    EXPECT_EQ(format_calendar_date(c.secs), c.text) << c.secs;
  }
}

TEST(AmountDateTexts, DayAndTimeUseATwelveHourClock) {
  struct Case {
    std::int64_t secs;
    const char* text;
  };
  for (const Case& c : {Case{1700000000, "Nov 14 at 10:13 PM"}, Case{0, "Jan 1 at 12:00 AM"},
                        Case{-5, "Jan 1 at 12:00 AM"}, Case{59 * 60 + 59, "Jan 1 at 12:59 AM"},
                        Case{12 * 3600 + 5 * 60, "Jan 1 at 12:05 PM"}, Case{3600 + 9 * 60, "Jan 1 at 1:09 AM"},
                        Case{11 * 3600 + 59 * 60, "Jan 1 at 11:59 AM"}, Case{13 * 3600, "Jan 1 at 1:00 PM"},
                        Case{23 * 3600 + 30 * 60, "Jan 1 at 11:30 PM"}, Case{951782400 + 86399, "Feb 29 at 11:59 PM"}}) {
    EXPECT_EQ(format_day_and_time(c.secs), c.text) << c.secs;
  }
}

TEST(AccountInitials, NamesThenEmailThenTheProductsLetter) {
  struct Case {
    const char* display;
    const char* first;
    const char* last;
    const char* email;
    const char* want;
  };
  for (const Case& c : {Case{"ada lovelace", "", "", "x@y.test", "AL"}, Case{"  Ada   King Lovelace ", "", "", "", "AK"},
                        Case{"", "grace", "", "x@y.test", "G"}, Case{"", "", "hopper", "", "H"},
                        Case{"", " grace ", "hopper", "x@y.test", "GH"}, Case{"", "", "", " 9lives@y.test", "9"},
                        Case{"", "", "", "", "D"}, Case{"   ", "", "", "", "D"}, Case{"", "", "", "@y.test", "D"},
                        // A first word without a letter gives none, so the names are used.
                        Case{"-- lovelace", "grace", "", "", "G"}, Case{"(ada) x", "", "", "", "AX"},
                        Case{"ada --", "", "", "", "A"}, Case{"\u00e9mile zola", "", "", "", "\u00c9Z"},
                        Case{"\u00dfeta", "", "", "", "SS"}, Case{"\u00a9 \u00aa", "", "", "zed@x", "Z"}}) {
    EXPECT_EQ(account_initials_from(c.display, c.first, c.last, c.email), c.want) << c.display << "|" << c.email;
  }
}

}  // namespace
}  // namespace drav::relay
