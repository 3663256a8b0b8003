// Stored and protocol messages: any bytes read without a crash; an accepted message written
// and read again is equal, and its protocol twin (through the value form) comes back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "agent/relay_client/wire/wire_message.h"
#include "agent/relay_client/wire/wire_msg.h"
#include "drav/core/json/value.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::relay;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto m = stored::WireMsg::from_json(text)) {
    std::string written;
    stored::WireMsg::write(*m, written);
    auto again = stored::WireMsg::from_json(written);
    if (!again || !(*again == *m)) std::abort();
    // Every stored message has a protocol twin, and the twin converts back unchanged.
    auto twin = drav::json::from_json_value<WireMessage>(stored::WireMsg::to_value(*m));
    if (!twin) std::abort();
    auto back = stored::WireMsg::from_value(wire_message_to_value(*twin));
    if (!back || !(*back == *m)) std::abort();
  }
  if (auto p = wire_message_from_json(text)) {
    std::string written;
    write_wire_message(*p, written);
    auto again = wire_message_from_json(written);
    if (!again || !(*again == *p)) std::abort();
  }
  return 0;
}
