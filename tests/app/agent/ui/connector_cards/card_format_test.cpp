/*
 * Checks the texts that cards show for dates, numbers and byte sizes, mostly as tables of input
 * and expected output. Dates are measured against a fixed clock set to kNow, so relative texts do
 * not depend on when the tests run. The remaining cases cover values of the wrong type, values
 * that are not finite and values beyond the integer range, which must give a defined text.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "agent/ui/connector_cards/card_format.h"
#include "card_test_support.h"
#include "drav/core/json/value.h"

namespace {

using namespace drav::cards;
using drav::json::Value;
using drav::cards::samples::kNow;

// A positive offset lies in the past and a negative one in the future: date_at(60) formats kNow -
// 60.
std::string date_at(std::int64_t offset) {
  return format_card_date(Value(kNow - offset), drav::cards::samples::fixed_clock());
}

TEST(CardFormat, RelativeDatesTurnIntoCalendarDatesAfterThirtyDays) {
  struct Case {
    std::int64_t ago;
    const char* text;
  } cases[] = {
      {0, "just now"},
      {59, "just now"},
      {60, "1 min ago"},
      {3599, "59 min ago"},
      {3600, "1 h ago"},
      {29 * 86400 + 23 * 3600, "29 d ago"},
      {30 * 86400, "1 Apr 2024"},
      {-30, "in under a minute"},
      {-90, "in 1 min"},
      {-2 * 86400, "in 2 d"},
      {-30 * 86400, "31 May 2024"},
  };
  // Units are cut, not rounded: 3599 s is 59 min, and 29 d 23 h is still 29 d. At exactly 30 days,
  // in either direction, the calendar date takes over.
  for (const Case& c : cases) EXPECT_EQ(date_at(c.ago), c.text) << c.ago;
}

TEST(CardFormat, DateTextsAreReadAsUtc) {
  const auto& clock = drav::cards::samples::fixed_clock();
  // 2024-03-05T08:00:00Z is 1709625600.
  EXPECT_EQ(parse_rfc3339("2024-03-05T10:00:00+02:00"), 1709625600);
  EXPECT_EQ(parse_rfc3339("2024-03-05T08:00:00Z"), 1709625600);
  EXPECT_EQ(parse_rfc3339("2024-03-05T08:00:00.250Z"), 1709625600);
  // The compact stamp carries no zone and is read as UTC, so 10:00 is 7200 s after the 08:00
  // above.
  EXPECT_EQ(parse_compact_stamp("20240305T100000"), 1709625600 + 7200);
  EXPECT_EQ(parse_rfc3339("2024-02-30T08:00:00Z"), std::nullopt);
  // Without a zone the instant is unknown, so the text is refused, as is the impossible 30
  // February.
  EXPECT_EQ(parse_rfc3339("2024-03-05T08:00:00"), std::nullopt);
  EXPECT_EQ(format_card_date(Value("2024-03-05T10:00:00+02:00"), clock), "5 Mar 2024");
  // This is 11:00 UTC on 30 April, between one and two days before kNow.
  EXPECT_EQ(format_card_date(Value("2024-04-30T13:00:00+02:00"), clock), "1 d ago");
  EXPECT_EQ(format_card_date(Value("2024-03-05"), clock), "");
  EXPECT_EQ(format_card_date(Value(true), clock), "");
  EXPECT_EQ(format_card_date(Value(), clock), "");
  // 1.7e9 s is 2023-11-14: a number is seconds, its fraction dropped.
  EXPECT_EQ(format_card_date(Value(1.7e9), clock), "14 Nov 2023");
  // 59.9 s ago is read as the whole second before it: 60 s.
  EXPECT_EQ(format_card_date(Value(kNow - 59.9), clock), "1 min ago");
  // Beyond a 32-bit day count there is no calendar date.
  EXPECT_EQ(format_card_date(Value(1e300), clock), "");
  EXPECT_EQ(format_card_date(Value(-1e18), clock), "");
}

TEST(CardFormat, CalendarDays) {
  EXPECT_EQ(format_card_day(Value(0)), "1970-01-01");
  // One second before the epoch belongs to the previous day; division that truncates toward zero
  // would give day 0.
  EXPECT_EQ(format_card_day(Value(-1)), "1969-12-31");
  EXPECT_EQ(format_card_day(Value(1709625600)), "2024-03-05");
  EXPECT_EQ(format_card_day(Value("2024-03-05T10:00:00Z")), "2024-03-05");
  EXPECT_EQ(format_card_day(Value("2024-03-05")), "2024-03-05");
  EXPECT_EQ(format_card_day(Value("short")), "short");
  // Text that is no timestamp is cut to ten characters, not ten bytes. Ten bytes of this UTF-8
  // string would end after its sixth character.
  EXPECT_EQ(format_card_day(Value("\u00E9t\u00E9\u00E9t\u00E9\u00E9t\u00E9\u00E9t\u00E9")),
            "\u00E9t\u00E9\u00E9t\u00E9\u00E9t\u00E9\u00E9");
  EXPECT_EQ(format_card_day(Value(false)), "");
  EXPECT_EQ(format_card_day(Value(1e300)), "");
}

TEST(CardFormat, Numbers) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double x;
    const char* rounded;
    const char* card;
    const char* compact;
  } cases[] = {
      {2.5, "3", "2.50", "3"},
      {-2.5, "-3", "-2.50", "-3"},
      {999, "999", "999.00", "999"},
      {1000, "1,000", "1,000.00", "1,000"},
      {-1234567, "-1,234,567", "-1,234,567.00", "-1.23M"},
      {1234.5, "1,235", "1,234.50", "1,235"},
      {-1234.5, "-1,235", "-1,234.50", "-1,235"},
      {0, "0", "0.00", "0"},
      {1.999, "2", "2.00", "2"},
      {0.5, "1", "0.5000", "1"},
      {-0.25, "0", "-0.2500", "0"},
      {0.00001, "0", "0.0000", "0"},
      {9999, "9,999", "9,999.00", "9,999"},
      {10000, "10,000", "10,000.00", "10.00K"},
      {12500, "12,500", "12,500.00", "12.50K"},
      {99994, "99,994", "99,994.00", "99.99K"},
      {100000, "100,000", "100,000.00", "100K"},
      {123456, "123,456", "123,456.00", "123K"},
      {1250000, "1,250,000", "1,250,000.00", "1.25M"},
      {-2500000, "-2,500,000", "-2,500,000.00", "-2.50M"},
      {383285000000, "383,285,000,000", "383,285,000,000.00", "383B"},
      {2e12, "2,000,000,000,000", "2,000,000,000,000.00", "2.00T"},
  };
  // Halves round away from zero, and -0.25 loses its sign when it becomes 0. The card form has two
  // decimals, or four for nonzero amounts below 1. The compact form scales from 10,000 up and
  // drops the decimals once the scaled value reaches 100: 99,994 gives 99.99K, 123,456 gives 123K.
  for (const Case& c : cases) {
    EXPECT_EQ(format_rounded_number(c.x), c.rounded) << c.x;
    EXPECT_EQ(format_card_number(c.x), c.card) << c.x;
    EXPECT_EQ(format_compact_number(c.x), c.compact) << c.x;
  }
  EXPECT_EQ(format_card_number(inf), "\u2014");
  EXPECT_EQ(format_card_number(-inf), "\u2014");
  EXPECT_EQ(format_card_number(std::nan("")), "\u2014");
  EXPECT_EQ(format_rounded_number(std::nan("")), "0");
  EXPECT_EQ(format_rounded_number(1e30), "9,223,372,036,854,775,807");
  // The lower 64-bit limit has no positive counterpart, so grouping its digits cannot rely on
  // negating it.
  EXPECT_EQ(format_rounded_number(-1e30), "-9,223,372,036,854,775,808");
  // The integer part of a huge amount is held at the 64-bit limit.
  EXPECT_EQ(format_card_number(1e20), "9,223,372,036,854,775,807.00");
}

TEST(CardFormat, ByteSizes) {
  struct Case {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {{0, "0 B"},          {512, "512 B"},        {1023, "1023 B"},     {1024, "1 KB"},
               {1536, "2 KB"},      {2560, "2 KB"},        {2048, "2 KB"},       {1048575, "1024 KB"},
               {1048576, "1.0 MB"}, {2097152, "2.0 MB"}};
  // The unit is chosen before rounding, so 1048575 stays in KB and shows 1024. Ties go to the even
  // number: 1.5 KB and 2.5 KB both show 2.
  for (const Case& c : cases) EXPECT_EQ(format_byte_size(c.bytes), c.text) << c.bytes;
  // Negative counts become 0, fractions are dropped, and counts that are too large stop at the
  // 64-bit maximum.
  EXPECT_EQ(byte_count_of(-5), 0u);
  EXPECT_EQ(byte_count_of(2.9), 2u);
  EXPECT_EQ(byte_count_of(1e30), UINT64_MAX);
}

}  // namespace
