/*
 * Gives the protocol's tool call, image, file and message their JSON descriptions by filling in
 * templates shared with the stored twins, so a key changed in a template changes both forms.
 */
#include "agent/relay_client/wire/records/wire_message.h"

#include "agent/relay_client/wire/records/written_form.h"

namespace drav::relay {

const json::TypeDesc& json_desc(json::Tag<WireToolCall>) {
  static const json::TypeDesc d = wire_tool_call_desc<WireToolCall>();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<WireImage>) {
  static const json::TypeDesc d = wire_image_desc<WireImage>();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<WireFile>) {
  // false makes the name optional on reading.
  static const json::TypeDesc d = wire_file_desc<WireFile>(false);
  return d;
}
const json::TypeDesc& json_desc(json::Tag<WireMessage>) {
  static const json::TypeDesc d = wire_message_desc<WireMessage>("WireMessage");
  return d;
}

}  // namespace drav::relay
