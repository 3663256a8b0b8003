/*
 * Gives the stored message family its JSON descriptions and its conversions to and from text and
 * values. The record layouts come from shared templates instantiated with the stored types, while
 * the two enums get their word lists here.
 */
#include "agent/relay_client/wire/wire_msg.h"

#include "agent/relay_client/wire/records/written_form.h"
#include "drav/core/json/document.h"
#include "drav/core/json/value.h"

namespace drav::relay::stored {

const json::TypeDesc& json_desc(json::Tag<ToolOutcome>) {
  // Words pair with enumerators by position: Ok is "ok", Denied, the third, is "denied". Keep both
  // lists in the same order.
  static const json::TypeDesc d = json::words<ToolOutcome>("ToolOutcome", {"ok", "failed", "denied"});
  return d;
}
const json::TypeDesc& json_desc(json::Tag<MsgSource>) {
  static const json::TypeDesc d = json::words<MsgSource>("MsgSource", {"user", "harness_projection"});
  return d;
}

const json::TypeDesc& json_desc(json::Tag<WireToolCall>) {
  static const json::TypeDesc d = wire_tool_call_desc<WireToolCall>();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<WireImage>) {
  static const json::TypeDesc d = wire_image_desc<WireImage>();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<WireFile>) {
  // The true argument is where this family differs from the protocol's file: name must be present
  // on reading.
  static const json::TypeDesc d = wire_file_desc<WireFile>(true);
  return d;
}
const json::TypeDesc& json_desc(json::Tag<WireMsg>) {
  static const json::TypeDesc d = wire_message_desc<WireMsg>("WireMsg");
  return d;
}

json::ReadResult<WireMsg> WireMsg::from_json(std::string_view text) { return json::from_json<WireMsg>(text); }
json::ReadResult<WireMsg> WireMsg::from_json(const json::Node& held) { return json::from_json<WireMsg>(held); }
json::ReadResult<WireMsg> WireMsg::from_value(const json::Value& v) { return json::from_json_value<WireMsg>(v); }

// The relay:: qualifier is needed: a plain write(m, out) would find this member first and call
// itself without end.
void WireMsg::write(const WireMsg& m, std::string& out) { relay::write(m, out); }

json::Value WireMsg::to_value(const WireMsg& m) {
  json::Value v;
  relay::to_value(m, v);
  return v;
}

json::ReadResult<std::vector<WireMsg>> wire_msgs_from_json(std::string_view text) {
  return json::from_json<std::vector<WireMsg>>(text);
}

json::Value wire_msgs_to_value(const std::vector<WireMsg>& msgs) {
  json::Value v;
  json::to_json(msgs, v);
  return v;
}

}  // namespace drav::relay::stored
