#pragma once
// How a record changes the transcript surface derived from the journal.
#include <cstdint>
#include <variant>

#include "drav/core/json/record.h"

namespace drav::relay {

namespace surface_op {
struct Append {
  bool operator==(const Append&) const = default;
};
struct Replace {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t shadows = 0;
  bool operator==(const Replace&) const = default;
};
struct None {
  bool operator==(const None&) const = default;
};
const json::TypeDesc& json_desc(json::Tag<Replace>);
}  // namespace surface_op

struct SurfaceOp : std::variant<surface_op::Append, surface_op::Replace, surface_op::None> {
  using variant::variant;
};
const json::TypeDesc& json_desc(json::Tag<SurfaceOp>);

// The count of wire messages already taken over, after a replace row that hides `shadows`
// of them: the rest, plus one for the replacing record itself.
constexpr std::uint64_t taken_after_replace(std::uint64_t taken, std::uint64_t shadows) {
  return (taken > shadows ? taken - shadows : 0) + 1;
}

}  // namespace drav::relay
