#pragma once
// The recorded context of a turn, logged tool calls, token counts, and an editor's context items.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drav/core/json/record.h"

namespace drav::relay {

// Five texts the relay recorded; kept and written back unchanged.
struct RuntimeContext {
  std::string cwd;
  std::string model;
  std::string approval_policy;
  std::string sandbox_policy;
  std::string delegation_scope;
  bool operator==(const RuntimeContext&) const = default;
};

struct Projections {
  RuntimeContext runtime;
  bool operator==(const Projections&) const = default;
};

struct LoggedToolCall {
  std::string call_id;
  std::string name;
  std::string arguments;  // the model's JSON text, held as one string and never parsed
  bool operator==(const LoggedToolCall&) const = default;
};

struct Usage {
  std::uint64_t prompt = 0;
  std::uint64_t completion = 0;
  bool operator==(const Usage&) const = default;
};

// Read only: sent by the editor with a prompt request.
struct LineRange {
  std::uint32_t start = 0;
  std::uint32_t end = 0;  // included
  bool operator==(const LineRange&) const = default;
};

struct ContextItem {
  std::string path;
  std::optional<LineRange> range;
  std::optional<std::string> text;
  bool operator==(const ContextItem&) const = default;
};

const json::TypeDesc& json_desc(json::Tag<RuntimeContext>);
const json::TypeDesc& json_desc(json::Tag<Projections>);
const json::TypeDesc& json_desc(json::Tag<LoggedToolCall>);
const json::TypeDesc& json_desc(json::Tag<Usage>);
const json::TypeDesc& json_desc(json::Tag<LineRange>);
const json::TypeDesc& json_desc(json::Tag<ContextItem>);

}  // namespace drav::relay
