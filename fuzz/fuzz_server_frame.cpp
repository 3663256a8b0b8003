// Server frames: any bytes read without a crash, and a frame that reads writes back to text
// that reads again as an equal frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "agent/relay_client/wire/server_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto f = drav::relay::ServerFrame::deserialize(text);
  if (!f) return 0;
  const std::string written = drav::json::to_json(*f);
  auto again = drav::relay::ServerFrame::deserialize(written);
  if (!again || !(*again == *f)) std::abort();
  return 0;
}
