#pragma once
// A place between characters of a pane's block output.
#include <compare>
#include <cstdint>
#include <optional>

namespace drav::block_view {

struct TextPosition {
  std::uint64_t block = 0;
  std::optional<std::uint64_t> row;  // none: the command row, which sorts first
  std::uint64_t ch = 0;              // character index within the row
  friend bool operator==(const TextPosition&, const TextPosition&) = default;
  friend std::strong_ordering operator<=>(const TextPosition& a, const TextPosition& b) {
    if (auto c = a.block <=> b.block; c != 0) return c;
    if (a.row.has_value() != b.row.has_value())
      return a.row.has_value() ? std::strong_ordering::greater : std::strong_ordering::less;
    if (a.row) {
      if (auto c = *a.row <=> *b.row; c != 0) return c;
    }
    return a.ch <=> b.ch;
  }
};

}  // namespace drav::block_view
