#pragma once
// The stored twin of WireMessage: what conversations keep and checkpoints save. A family of
// its own; it meets the protocol types only through the JSON value form.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drav/core/json/record.h"
#include "drav/core/json/value_fwd.h"
#include "drav/core/shared_text.h"

namespace drav::json {
struct Node;
}

namespace drav::relay::stored {

enum class ToolOutcome : std::uint8_t { Ok, Failed, Denied };
enum class MsgSource : std::uint8_t { User, HarnessProjection };

// Contents, arguments and attachments are shared by copies: a checkpoint takes handles.
struct WireToolCall {
  std::string id;
  std::string name;
  core::SharedText arguments;
  bool operator==(const WireToolCall&) const = default;
};

struct WireImage {
  std::string media_type;
  core::SharedText data_b64;
  bool operator==(const WireImage&) const = default;
};

// Unlike the protocol's, `name` is required on reading.
struct WireFile {
  std::string media_type;
  core::SharedText data_b64;
  std::string name;
  bool operator==(const WireFile&) const = default;
};

struct WireMsg {
  std::string role;
  core::SharedText content;
  std::optional<std::string> tool_call_id;
  std::vector<WireToolCall> tool_calls;
  std::vector<WireImage> images;
  std::vector<WireFile> files;
  ToolOutcome outcome = ToolOutcome::Ok;
  MsgSource source = MsgSource::User;
  bool operator==(const WireMsg&) const = default;

  static json::ReadResult<WireMsg> from_json(std::string_view text);
  static json::ReadResult<WireMsg> from_json(const json::Node& held);
  static json::ReadResult<WireMsg> from_value(const json::Value& v);
  static void write(const WireMsg& m, std::string& out);
  static json::Value to_value(const WireMsg& m);
};

json::ReadResult<std::vector<WireMsg>> wire_msgs_from_json(std::string_view text);
json::Value wire_msgs_to_value(const std::vector<WireMsg>& msgs);

const json::TypeDesc& json_desc(json::Tag<ToolOutcome>);
const json::TypeDesc& json_desc(json::Tag<MsgSource>);
const json::TypeDesc& json_desc(json::Tag<WireToolCall>);
const json::TypeDesc& json_desc(json::Tag<WireImage>);
const json::TypeDesc& json_desc(json::Tag<WireFile>);
const json::TypeDesc& json_desc(json::Tag<WireMsg>);

}  // namespace drav::relay::stored
