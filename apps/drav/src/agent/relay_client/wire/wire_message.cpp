/*
 * Binds the generic JSON readers and writers to WireMessage; read failures come back in the
 * ReadResult.
 */
#include "agent/relay_client/wire/wire_message.h"

#include "agent/relay_client/wire/records/written_form.h"
#include "drav/core/json/value.h"

namespace drav::relay {

json::ReadResult<WireMessage> wire_message_from_json(std::string_view text) {
  return json::from_json<WireMessage>(text);
}
void write_wire_message(const WireMessage& m, std::string& out) { write(m, out); }
json::Value wire_message_to_value(const WireMessage& m) {
  json::Value v;
  // Fills v through its second parameter, which is why an empty Value is made first.
  to_value(m, v);
  return v;
}
json::ReadResult<std::vector<WireMessage>> wire_messages_from_value(const json::Value& v) {
  return json::from_json_value<std::vector<WireMessage>>(v);
}

}  // namespace drav::relay
