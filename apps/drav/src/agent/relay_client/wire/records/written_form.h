#pragma once
// The two writers every payload record and label has: the text writer appends the compact
// form straight to the caller's line buffer (no tree in between), and the value writer fills a
// json::Value whose object keys sort bytewise. Both follow the record's one description.
#include <string>

#include "drav/core/json/record.h"
#include "drav/core/json/value_fwd.h"

namespace drav::relay {

void write_record(const json::TypeDesc& d, const void* record, std::string& out);
void record_to_value(const json::TypeDesc& d, const void* record, json::Value& out);

template <class T>
void write(const T& record, std::string& out) {
  write_record(json::desc_of<T>(), &record, out);
}
template <class T>
void to_value(const T& record, json::Value& out) {
  record_to_value(json::desc_of<T>(), &record, out);
}

// The shape shared by the protocol's messages and their stored twins (same member names).
template <class Call>
json::TypeDesc wire_tool_call_desc() {
  return json::record<Call>("WireToolCall")
      .template field<&Call::id>("id")
      .template field<&Call::name>("name")
      .template field<&Call::arguments>("arguments")
      .done();
}
template <class Image>
json::TypeDesc wire_image_desc() {
  return json::record<Image>("WireImage")
      .template field<&Image::media_type>("media_type")
      .template field<&Image::data_b64>("data_b64")
      .done();
}
// The protocol's file takes a missing name as empty; the stored one requires it.
template <class File>
json::TypeDesc wire_file_desc(bool name_required) {
  auto b = json::record<File>("WireFile")
               .template field<&File::media_type>("media_type")
               .template field<&File::data_b64>("data_b64");
  if (name_required) b.template field<&File::name>("name");
  else b.template field<&File::name>("name", json::defaulted);
  return b.done();
}
// Left out when absent, empty or the default word; read back as those when missing.
template <class Msg>
json::TypeDesc wire_message_desc(std::string name) {
  return json::record<Msg>(std::move(name))
      .template field<&Msg::role>("role")
      .template field<&Msg::content>("content", json::defaulted)
      .template field<&Msg::tool_call_id>("tool_call_id", json::defaulted, json::skip_if_none)
      .template field<&Msg::tool_calls>("tool_calls", json::defaulted, json::skip_if_empty)
      .template field<&Msg::images>("images", json::defaulted, json::skip_if_empty)
      .template field<&Msg::files>("files", json::defaulted, json::skip_if_empty)
      .template field<&Msg::outcome>("outcome", json::defaulted, json::skip_if_default)
      .template field<&Msg::source>("source", json::defaulted, json::skip_if_default)
      .done();
}

}  // namespace drav::relay
