// Journal lines: any bytes read without a crash, and a line that reads writes back to a line
// that reads again as an equal value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "agent/relay_client/wire/session_event.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto r = drav::relay::read_journal_line(text);
  if (!r.line) return 0;
  auto written = drav::relay::write_line(*r.line);
  auto again = drav::relay::read_journal_line(written);
  if (!again.line || !(*again.line == *r.line) || drav::relay::write_line(*again.line) != written) std::abort();
  return 0;
}
