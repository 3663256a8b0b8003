/*
 * Plain value structs for one conversation message: WireMessage holds its calls, images and files
 * by value, so copying a message copies their texts too. The description templates reach the
 * members by name, so renaming one here breaks the build there.
 */
#pragma once
// One conversation message in the relay protocol's form, with its tool calls and attachments.
#include <optional>
#include <string>
#include <vector>

#include "agent/relay_client/wire/records/word_sets.h"
#include "drav/core/json/record.h"

namespace drav::relay {

struct WireToolCall {
  std::string id;
  std::string name;
  std::string arguments;
  bool operator==(const WireToolCall&) const = default;
};

struct WireImage {
  std::string media_type;
  std::string data_b64;
  bool operator==(const WireImage&) const = default;
};

struct WireFile {
  std::string media_type;
  std::string data_b64;
  std::string name;  // absent reads as empty; always written
  bool operator==(const WireFile&) const = default;
};

struct WireMessage {
  std::string role;
  std::string content;
  // An absent id is left out when written, which is not the same as a present but empty one.
  std::optional<std::string> tool_call_id;
  std::vector<WireToolCall> tool_calls;
  std::vector<WireImage> images;
  std::vector<WireFile> files;
  // Ok when the key is missing, and not written while it is Ok.
  ToolOutcome outcome = ToolOutcome::Ok;
  MsgSource source = MsgSource::User;
  bool operator==(const WireMessage&) const = default;
};

const json::TypeDesc& json_desc(json::Tag<WireToolCall>);
const json::TypeDesc& json_desc(json::Tag<WireImage>);
const json::TypeDesc& json_desc(json::Tag<WireFile>);
const json::TypeDesc& json_desc(json::Tag<WireMessage>);

}  // namespace drav::relay
