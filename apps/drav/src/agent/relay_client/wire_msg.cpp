/*
 * Maps the conversation messages and their parts to JSON and back. Each json_desc overload holds
 * one table naming a type's keys, which of them may be missing on reading and which are left out
 * on writing; the conversion functions at the end handle no keys themselves and hand the work to
 * the json library. The tables are function-local statics, so each is built on first use and stays
 * the same for the life of the process, even if several threads ask for it at once.
 */
#include "agent/relay_client/wire_msg.h"

#include "drav/core/json/document.h"
#include "drav/core/json/value.h"
#include "drav/core/json/writer.h"

namespace drav::relay::stored {

const json::TypeDesc& json_desc(json::Tag<ToolOutcome>) {
  // The words stand without enumerators beside them, so their order has to follow the enum;
  // reordering one side alone would change what stored text means.
  static const json::TypeDesc d = json::words<ToolOutcome>("ToolOutcome", {"ok", "failed", "denied"});
  return d;
}
const json::TypeDesc& json_desc(json::Tag<MsgSource>) {
  static const json::TypeDesc d = json::words<MsgSource>("MsgSource", {"user", "harness_projection"});
  return d;
}

const json::TypeDesc& json_desc(json::Tag<WireToolCall>) {
  // No field is marked as defaulted, unlike most fields of the message table below.
  static const json::TypeDesc d = json::record<WireToolCall>("WireToolCall")
                                      .field<&WireToolCall::id>("id")
                                      .field<&WireToolCall::name>("name")
                                      .field<&WireToolCall::arguments>("arguments")
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<WireImage>) {
  static const json::TypeDesc d = json::record<WireImage>("WireImage")
                                      .field<&WireImage::media_type>("media_type")
                                      .field<&WireImage::data_b64>("data_b64")
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<WireFile>) {
  static const json::TypeDesc d = json::record<WireFile>("WireFile")
                                      .field<&WireFile::media_type>("media_type")
                                      .field<&WireFile::data_b64>("data_b64")
                                      .field<&WireFile::name>("name")
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<WireMsg>) {
  // Only role must be present on reading. Content may be missing but is still written when empty,
  // while each later key is skipped at its empty or default value. A message with no calls, images
  // or files and default enums comes out as {"role":"user","content":"hi"}. Every skipped key is
  // also marked defaulted; without that pairing, a message written here could not be read back.
  static const json::TypeDesc d =
      json::record<WireMsg>("WireMsg")
          .field<&WireMsg::role>("role")
          .field<&WireMsg::content>("content", json::defaulted)
          .field<&WireMsg::tool_call_id>("tool_call_id", json::defaulted, json::skip_if_none)
          .field<&WireMsg::tool_calls>("tool_calls", json::defaulted, json::skip_if_empty)
          .field<&WireMsg::images>("images", json::defaulted, json::skip_if_empty)
          .field<&WireMsg::files>("files", json::defaulted, json::skip_if_empty)
          .field<&WireMsg::outcome>("outcome", json::defaulted, json::skip_if_default)
          .field<&WireMsg::source>("source", json::defaulted, json::skip_if_default)
          .done();
  return d;
}

json::ReadResult<WireMsg> WireMsg::from_json(std::string_view text) { return json::from_json<WireMsg>(text); }
json::ReadResult<WireMsg> WireMsg::from_json(const json::Node& held) { return json::from_json<WireMsg>(held); }
json::ReadResult<WireMsg> WireMsg::from_value(const json::Value& v) { return json::from_json_value<WireMsg>(v); }

void WireMsg::write(const WireMsg& m, std::string& out) {
  json::Writer w(out);
  json::to_json(m, w);
}

json::Value WireMsg::to_value(const WireMsg& m) {
  json::Value v;
  json::to_json(m, v);
  return v;
}

// The text holds the whole list, and each element goes through the WireMsg table above.
json::ReadResult<std::vector<WireMsg>> wire_msgs_from_json(std::string_view text) {
  return json::from_json<std::vector<WireMsg>>(text);
}

json::Value wire_msgs_to_value(const std::vector<WireMsg>& msgs) {
  json::Value v;
  json::to_json(msgs, v);
  return v;
}

}  // namespace drav::relay::stored
