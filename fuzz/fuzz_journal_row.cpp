// Journal rows: any bytes read without a crash, and a row that reads writes back to one that
// reads again as an equal value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "agent/relay_client/session_event.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto r = drav::relay::JournalRow::from_content(text);
  if (!r) return 0;
  std::string written;
  r->write(written);
  auto again = drav::relay::JournalRow::from_content(written);
  if (!again || !(*again == *r)) std::abort();
  return 0;
}
