#include "library/create.h"

#include <cstdint>

#include <fmt/format.h>

#include "drav/core/unicode.h"
#include "drav/core/utf8.h"

namespace drav::library {

namespace {

// The offending character as the message shows it, between single quotes.
std::string shown_char(char32_t c) {
  switch (c) {
    case '\'': return "'\\''";
    case '\\': return "'\\\\'";
    case '\t': return "'\\t'";
    case '\r': return "'\\r'";
    case '\n': return "'\\n'";
    case 0: return "'\\0'";
    default: break;
  }
  if (c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029)
    return fmt::format("'\\u{{{:x}}}'", static_cast<std::uint32_t>(c));
  return "'" + core::from_utf32(std::u32string_view(&c, 1)) + "'";
}

}  // namespace

std::optional<std::string> validate_library_name(std::string_view name) {
  if (name.empty()) return std::string("The name is empty.");
  const std::u32string chars = core::to_utf32(name);
  if (chars.size() > 64) return fmt::format("\"{}\" is longer than 64 characters.", name);
  for (char32_t c : chars) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') continue;
    return fmt::format("\"{}\" has {} in it; a name is lowercase letters, digits and hyphens.", name, shown_char(c));
  }
  if (name.front() == '-' || name.back() == '-') return fmt::format("\"{}\" starts or ends with a hyphen.", name);
  if (name.find("--") != std::string_view::npos) return fmt::format("\"{}\" has two hyphens in a row.", name);
  return std::nullopt;
}

std::string title_from_name(std::string_view name) {
  std::string spaced(name);
  for (char& c : spaced)
    if (c == '-') c = ' ';
  std::u32string chars = core::to_utf32(spaced);
  if (chars.empty()) return spaced;
  return core::char_to_upper(chars.front()) + core::from_utf32(std::u32string_view(chars).substr(1));
}

}  // namespace drav::library
