#pragma once
// Control characters at the byte level, for the texts the phone and the e-mail carry.
#include <cstddef>
#include <string_view>

namespace drav::agent {

// Control characters (below U+0020, U+007F to U+009F, U+FEFF) at the byte level, for valid
// UTF-8: the length of the one at `i`, or 0.
inline std::size_t control_at(std::string_view t, std::size_t i) {
  const auto c = static_cast<unsigned char>(t[i]);
  if (c < 0x20 || c == 0x7F) return 1;
  if (c == 0xC2 && i + 1 < t.size() && static_cast<unsigned char>(t[i + 1]) >= 0x80 &&
      static_cast<unsigned char>(t[i + 1]) <= 0x9F)
    return 2;
  if (c == 0xEF && t.substr(i, 3) == "\xEF\xBB\xBF") return 3;
  return 0;
}
// The end of the run from `i` of bytes that cannot start a control character, so such a run
// is copied whole.
inline std::size_t plain_run_end(std::string_view t, std::size_t i) {
  while (i < t.size()) {
    const auto c = static_cast<unsigned char>(t[i]);
    if (c < 0x20 || c == 0x7F || c == 0xC2 || c == 0xEF) break;
    ++i;
  }
  return i;
}

}  // namespace drav::agent
