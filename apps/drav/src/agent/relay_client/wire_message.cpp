/*
 * Defines the JSON layout of protocol messages and the conversions built on it. The descriptions
 * nest: a message's description relies on those of its tool calls, images and files. Reading and
 * writing go through the same descriptions, so a key changed there changes both directions at
 * once. Text output goes through a Writer over the caller's string, while to_value builds a Value
 * instead.
 */
#include "agent/relay_client/wire_message.h"

#include "drav/core/json/value.h"
#include "drav/core/json/writer.h"

namespace drav::relay {

const json::TypeDesc& json_desc(json::Tag<WireToolCall>) {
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

// A missing name is accepted on reading, but with no skip rule it is still written when empty.
const json::TypeDesc& json_desc(json::Tag<WireFile>) {
  static const json::TypeDesc d = json::record<WireFile>("WireFile")
                                      .field<&WireFile::media_type>("media_type")
                                      .field<&WireFile::data_b64>("data_b64")
                                      .field<&WireFile::name>("name", json::defaulted)
                                      .done();
  return d;
}

// Each key that can be skipped on writing is also defaulted on reading, so a message written in
// its short form can be read back. With role "user", content "hi" and everything else unset, only
// those two keys are written. Content has no skip rule, so it appears even when empty; role is the
// one key that must be present. Adding a skip rule without json::defaulted would produce output
// this reader refuses.
const json::TypeDesc& json_desc(json::Tag<WireMessage>) {
  static const json::TypeDesc d =
      json::record<WireMessage>("WireMessage")
          .field<&WireMessage::role>("role")
          .field<&WireMessage::content>("content", json::defaulted)
          .field<&WireMessage::tool_call_id>("tool_call_id", json::defaulted, json::skip_if_none)
          .field<&WireMessage::tool_calls>("tool_calls", json::defaulted, json::skip_if_empty)
          .field<&WireMessage::images>("images", json::defaulted, json::skip_if_empty)
          .field<&WireMessage::files>("files", json::defaulted, json::skip_if_empty)
          .field<&WireMessage::outcome>("outcome", json::defaulted, json::skip_if_default)
          .field<&WireMessage::source>("source", json::defaulted, json::skip_if_default)
          .done();
  return d;
}

json::ReadResult<WireToolCall> WireToolCall::from_value(const json::Value& v) {
  return json::from_json_value<WireToolCall>(v);
}
json::ReadResult<WireImage> WireImage::from_value(const json::Value& v) {
  return json::from_json_value<WireImage>(v);
}
json::ReadResult<WireFile> WireFile::from_value(const json::Value& v) {
  return json::from_json_value<WireFile>(v);
}
json::ReadResult<WireMessage> WireMessage::from_value(const json::Value& v) {
  return json::from_json_value<WireMessage>(v);
}
json::ReadResult<WireMessage> WireMessage::from_json(std::string_view text) {
  return json::from_json<WireMessage>(text);
}

// The Writer works directly on the caller's string, so no intermediate Value is built.
void WireToolCall::write(const WireToolCall& c, std::string& out) {
  json::Writer w(out);
  json::to_json(c, w);
}
void WireImage::write(const WireImage& i, std::string& out) {
  json::Writer w(out);
  json::to_json(i, w);
}
void WireFile::write(const WireFile& f, std::string& out) {
  json::Writer w(out);
  json::to_json(f, w);
}
void WireMessage::write(const WireMessage& m, std::string& out) {
  json::Writer w(out);
  json::to_json(m, w);
}
// Uses the same to_json name as write; the type of the second argument selects a Value tree
// instead of text.
json::Value WireMessage::to_value(const WireMessage& m) {
  json::Value v;
  json::to_json(m, v);
  return v;
}

// Reads the list as a single conversion, so the caller gets one result to check rather than one
// for each message.
json::ReadResult<std::vector<WireMessage>> wire_messages_from_value(const json::Value& v) {
  return json::from_json_value<std::vector<WireMessage>>(v);
}

}  // namespace drav::relay
