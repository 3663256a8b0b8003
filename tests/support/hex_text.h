#pragma once
// Bytes as lowercase hex, the form the tty peer writes what it read in.
#include <string>
#include <string_view>

namespace drav::test {

inline std::string hex_text(std::string_view s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

}  // namespace drav::test
