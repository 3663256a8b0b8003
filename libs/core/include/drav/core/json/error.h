#pragma once
// Read failures of the JSON codec: a category, one message and an optional position.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "drav/core/result.h"

namespace drav::json {

enum class Category : std::uint8_t {
  Syntax,  // the text is not JSON (or breaks the depth limit)
  Data,    // valid JSON that does not fit the record
  Eof,     // the text ends inside a value
};

struct ReadError {
  Category category = Category::Data;
  std::string message;
  // 1-based line and byte column in the text; line 0 means "no position" (held parts, values).
  std::size_t line = 0;
  std::size_t column = 0;

  // The message with " at line L column C" when a position is known.
  std::string text() const;
  drav::Error to_error() const;
};

template <class T>
using ReadResult = std::expected<T, ReadError>;

}  // namespace drav::json
