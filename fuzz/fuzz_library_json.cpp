// library.json's reader on arbitrary text: whatever it accepts it writes back as text that
// reads as the same settings, and writing that again gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "library/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = drav::library::parse_library_settings(text);
  if (!parsed) return 0;
  const std::string written = drav::library::serialize_library_settings(*parsed);
  const auto again = drav::library::parse_library_settings(written);
  fuzz::check(again.has_value());
  fuzz::check(*again == *parsed);
  fuzz::check(drav::library::serialize_library_settings(*again) == written);
  return 0;
}
