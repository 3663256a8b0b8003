// DRAV_TEST_ATTACH's value: any bytes, no crash, and the paths are the trimmed, non-empty pieces
// between colons and line breaks. A value naming a list file ("@…") is left to the tests.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "agent/context/image_attachment.h"
#include "drav/core/unicode.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view value(reinterpret_cast<const char*>(data), size);
  if (drav::core::trim(value).starts_with('@')) return 0;
  std::size_t total = 0;
  for (const auto& p : drav::agent::parse_test_attach_value(value)) {
    fuzz::check(!p.empty() && p.find_first_of(":\n\r") == std::string::npos);
    fuzz::check(drav::core::trim(p) == p);
    total += p.size();
  }
  fuzz::check(total <= size);
  return 0;
}
