#pragma once
// The dynamic JSON value (nlohmann storage, sorted keys) and its bridges to our reader and
// writer. Parsing always goes through our strict reader, never nlohmann's parser, so numbers,
// depth and messages are the same as for typed reads.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "drav/core/json/document.h"
#include "drav/core/json/error.h"
#include "drav/core/json/value_fwd.h"

namespace drav::json {

// Text to value: objects keep the last of repeated keys.
ReadResult<Value> parse_value(std::string_view text);
// A held part to value.
Value to_value(const Node& node);
// Value to text (compact, or pretty with two-space indent); never fails.
std::string write_value_text(const Value& v, bool pretty = false);
// How a value is named in read failures ("string \"x\"", "integer `5`", "map", ...).
std::string found_text(const Value& v);

}  // namespace drav::json
