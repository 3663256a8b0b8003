// Any text typed into the hand-off's time field at any minute of the day: a wait is whole
// minutes from 30 minutes to 8 hours that ends at the typed clock time; anything else is one
// of the four refusals.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/services/handoff_rules.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::app;
  if (size < 2) return 0;
  const std::uint32_t now = (std::uint32_t(data[0]) << 8 | data[1]) % 1440;
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  const auto got = parse_until_time(text, now);
  if (!got) {
    fuzz::check(!until_error_text(got.error()).empty());
    return 0;
  }
  const std::uint64_t secs = *got;
  fuzz::check(secs % 60 == 0 && secs >= 1800 && secs <= 28800);
  // The typed time, read back independently: digits around the first colon.
  const std::size_t colon = text.find(':');
  fuzz::check(colon != std::string_view::npos);
  // An accepted part is white space, an optional "+" and digits: its digits are its value.
  auto number = [](std::string_view s) {
    std::uint64_t n = 0;
    for (char c : s)
      if (c >= '0' && c <= '9') n = n * 10 + std::uint64_t(c - '0');
    return n;
  };
  const std::uint64_t target = number(text.substr(0, colon)) * 60 + number(text.substr(colon + 1));
  fuzz::check((now + secs / 60) % 1440 == target % 1440);
  return 0;
}
