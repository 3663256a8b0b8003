#pragma once
// Word-at-a-time scan over the bytes a JSON string holds as they are, shared by the
// reader and the writer.
#include <cstdint>
#include <cstring>

namespace drav::json::detail {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

inline std::uint64_t has_zero(std::uint64_t v) { return (v - kOnes) & ~v & kHighs; }

// Bytes that end the fast string scan: '"', '\\', control characters and non-ASCII.
inline std::uint64_t special_bytes(std::uint64_t x) {
  std::uint64_t lt20 = (x - kOnes * 0x20) & ~x & kHighs;
  return lt20 | has_zero(x ^ (kOnes * '"')) | has_zero(x ^ (kOnes * '\\')) | (x & kHighs);
}

// The first byte from p on that is a quote, a backslash, a control character or non-ASCII.
inline const unsigned char* skip_plain_bytes(const unsigned char* p, const unsigned char* end) {
  while (end - p >= 8) {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    if (std::uint64_t m = special_bytes(x)) return p + (__builtin_ctzll(m) >> 3);
    p += 8;
  }
  while (p < end && *p >= 0x20 && *p != '"' && *p != '\\' && *p < 0x80) ++p;
  return p;
}

}  // namespace drav::json::detail
