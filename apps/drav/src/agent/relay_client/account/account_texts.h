#pragma once
// How the account pages write credit amounts, counts and UTC dates.
#include <cstdint>
#include <string>
#include <string_view>

namespace drav::relay {

// Digits grouped by three with ",", "-" in front of a negative value: 1234567 gives "1,234,567".
std::string format_credit_amount(std::int64_t value);
// "Nov 14, 2023" in UTC; a negative time counts as 0.
std::string format_calendar_date(std::int64_t unix_seconds);
// "Nov 14 at 10:13 PM" in UTC; a negative time counts as 0.
std::string format_day_and_time(std::int64_t unix_seconds);

// The avatar's initials: the display name's first two words, else the first and last names, else
// the e-mail's local part, else "D"; upper-cased in full ("ß" gives "SS").
std::string account_initials_from(std::string_view display_name, std::string_view first_name,
                                  std::string_view last_name, std::string_view email);

}  // namespace drav::relay
