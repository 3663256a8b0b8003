#pragma once
// Reading and writing the protocol's conversation messages (records/wire_message.h).
#include <string>
#include <string_view>
#include <vector>

#include "agent/relay_client/wire/records/wire_message.h"
#include "drav/core/json/record.h"
#include "drav/core/json/value_fwd.h"

namespace drav::relay {

json::ReadResult<WireMessage> wire_message_from_json(std::string_view text);
// Appends one compact object.
void write_wire_message(const WireMessage& m, std::string& out);
json::Value wire_message_to_value(const WireMessage& m);
// A list read from a JSON array only; the first bad element fails the list.
json::ReadResult<std::vector<WireMessage>> wire_messages_from_value(const json::Value& v);

}  // namespace drav::relay
