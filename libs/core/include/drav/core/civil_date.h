#pragma once
// Proleptic Gregorian dates counted in days from 1970-01-01, with no time zone.
#include <cstdint>

namespace drav::core {

struct CivilDate {
  std::int64_t year = 1970;
  unsigned month = 1;  // 1..12
  unsigned day = 1;    // 1..31
};

std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);
CivilDate civil_from_days(std::int64_t days);

}  // namespace drav::core
