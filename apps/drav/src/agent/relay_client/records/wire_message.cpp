/*
 * Maps a chat message and the tool calls, images and files it carries to JSON. Each type has one
 * static description, built on first use. The keys are spelled out apart from the member names, so
 * renaming a member leaves the JSON unchanged.
 */
#include "agent/relay_client/records/wire_message.h"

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

const json::TypeDesc& json_desc(json::Tag<WireFile>) {
  // name may be missing on reading but is still written when empty, as it has no skip rule.
  static const json::TypeDesc d = json::record<WireFile>("WireFile")
                                      .field<&WireFile::media_type>("media_type")
                                      .field<&WireFile::data_b64>("data_b64")
                                      .field<&WireFile::name>("name", json::defaulted)
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<WireMessage>) {
  // role is the one key that has to be there on reading. content is written even when empty, while
  // the fields after it drop out at their none, empty or default value, so a plain text message
  // comes out as just role and content.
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

}  // namespace drav::relay
