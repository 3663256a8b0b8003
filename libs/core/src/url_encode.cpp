/*
 * Escapes text byte by byte for URLs: letters, digits and - . _ ~ stay, other bytes become % and
 * two hex digits, and a blank can become + instead.
 */
#include "drav/core/url_encode.h"

namespace drav::core {

namespace {

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::string percent_encode(std::string_view text, bool plus_for_blank) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (const char ch : text) {
    // Where char is signed, a byte such as 0xC3 would be negative and c >> 4 would index before
    // kHex.
    const auto c = static_cast<unsigned char>(ch);
    if (unreserved(c)) {
      out += ch;
    } else if (c == ' ' && plus_for_blank) {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace drav::core
