#pragma once
// One conversation message as the relay turn protocol carries it (turn start, rows frames).
#include <optional>
#include <string>
#include <vector>

#include "agent/relay_client/records/word_sets.h"
#include "drav/core/json/record.h"
#include "drav/core/json/value_fwd.h"

namespace drav::relay {

struct WireToolCall {
  std::string id;
  std::string name;
  std::string arguments;  // carried unchanged
  bool operator==(const WireToolCall&) const = default;
  static json::ReadResult<WireToolCall> from_value(const json::Value& v);
  static void write(const WireToolCall& c, std::string& out);
};

struct WireImage {
  std::string media_type;
  std::string data_b64;
  bool operator==(const WireImage&) const = default;
  static json::ReadResult<WireImage> from_value(const json::Value& v);
  static void write(const WireImage& i, std::string& out);
};

struct WireFile {
  std::string media_type;
  std::string data_b64;
  std::string name;  // absent reads as empty; always written
  bool operator==(const WireFile&) const = default;
  static json::ReadResult<WireFile> from_value(const json::Value& v);
  static void write(const WireFile& f, std::string& out);
};

struct WireMessage {
  std::string role;
  std::string content;
  std::optional<std::string> tool_call_id;
  std::vector<WireToolCall> tool_calls;
  std::vector<WireImage> images;
  std::vector<WireFile> files;
  ToolOutcome outcome = ToolOutcome::Ok;
  MsgSource source = MsgSource::User;
  bool operator==(const WireMessage&) const = default;

  static json::ReadResult<WireMessage> from_value(const json::Value& v);
  static json::ReadResult<WireMessage> from_json(std::string_view text);
  // Appends one compact object.
  static void write(const WireMessage& m, std::string& out);
  static json::Value to_value(const WireMessage& m);
};

// A list read from a JSON array only; the first bad element fails the list.
json::ReadResult<std::vector<WireMessage>> wire_messages_from_value(const json::Value& v);

const json::TypeDesc& json_desc(json::Tag<WireToolCall>);
const json::TypeDesc& json_desc(json::Tag<WireImage>);
const json::TypeDesc& json_desc(json::Tag<WireFile>);
const json::TypeDesc& json_desc(json::Tag<WireMessage>);

}  // namespace drav::relay
