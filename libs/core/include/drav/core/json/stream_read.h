#pragma once
// One forward pass over JSON text straight into a described record, holding no document:
// records, lists, options, scalars and keyed enums (read by name, or as an object whose single
// key is the name). Values under unknown keys are passed over at any depth.
#include <cstdint>
#include <string_view>

#include "drav/core/json/record.h"

namespace drav::json {

// How values under unknown keys are passed over: unread (only their shape is checked, as the
// relay's peers pass them), or read and dropped, so that the pass refuses every text the
// document reader refuses.
enum class PassOver : std::uint8_t { Unread, Read };

// `check_utf8` checks strings and keys as UTF-8 (bytes of unknown encoding); otherwise the
// text is taken as valid.
std::expected<void, ReadError> read_stream(const TypeDesc& d, std::string_view text, void* out, bool check_utf8,
                                           PassOver pass = PassOver::Unread);

template <class T>
ReadResult<T> from_json_stream(std::string_view text, bool check_utf8, PassOver pass = PassOver::Unread) {
  T out{};
  if (auto r = read_stream(desc_of<T>(), text, &out, check_utf8, pass); !r) return std::unexpected(std::move(r.error()));
  return out;
}

}  // namespace drav::json
