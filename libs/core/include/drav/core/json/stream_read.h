#pragma once
// One forward pass over JSON text straight into a described record, holding no document:
// records, lists, options, scalars and keyed enums (read by name, or as an object whose single
// key is the name). Values under unknown keys are passed over at any depth.
#include <string_view>

#include "drav/core/json/record.h"

namespace drav::json {

// `check_utf8` checks strings and keys as UTF-8 (bytes of unknown encoding); otherwise the
// text is taken as valid.
std::expected<void, ReadError> read_stream(const TypeDesc& d, std::string_view text, void* out, bool check_utf8);

template <class T>
ReadResult<T> from_json_stream(std::string_view text, bool check_utf8) {
  T out{};
  if (auto r = read_stream(desc_of<T>(), text, &out, check_utf8); !r) return std::unexpected(std::move(r.error()));
  return out;
}

}  // namespace drav::json
