// File observations and their keys: any bytes read without a crash; what reads round-trips on
// the text and the value paths.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "agent/relay_client/wire/records/file_observation.h"
#include "fuzz_record_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  drav::fuzz::check_record_paths<drav::relay::Observation>(text);
  drav::fuzz::check_record_paths<drav::relay::TargetKey>(text);
  drav::relay::read_remote_observation(text);
  return 0;
}
