// Journal rows: any bytes read without a crash, a row that reads writes back to one that reads
// again as an equal value, and the value path (lines turned into rows) agrees with the text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "agent/relay_client/wire/session_event.h"
#include "fuzz_record_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  drav::fuzz::check_record_paths<drav::relay::JournalRow>(text);
  return 0;
}
