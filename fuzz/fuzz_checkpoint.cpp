// Checkpoint envelopes: any bytes read without a crash, and an envelope that reads writes back
// to compact text that reads again as an equal envelope.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "agent/saved/checkpoint.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::agent;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto envelope = read_checkpoint_envelope(text);
  if (!envelope) return 0;
  std::string out;
  write_checkpoint_envelope(*envelope, out);
  auto back = read_checkpoint_envelope(out);
  if (!back || !(*back == *envelope)) std::abort();
  return 0;
}
