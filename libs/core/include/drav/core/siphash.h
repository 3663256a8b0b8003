#pragma once
// SipHash-1-3: stable 64-bit keys for texts that must match across runs and machines.
#include <cstdint>
#include <span>
#include <string_view>

namespace drav::core {

// Incremental: feed bytes in any pieces, the digest is that of their concatenation.
class SipHasher13 {
 public:
  explicit SipHasher13(std::uint64_t k0 = 0, std::uint64_t k1 = 0);
  void update(std::string_view bytes);
  void update(std::span<const std::uint8_t> bytes);
  void update_byte(std::uint8_t b);
  // The digest of everything fed so far; the hasher itself is left unchanged.
  std::uint64_t finish() const;

 private:
  void compress(std::uint64_t m);
  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;
  std::uint64_t length_ = 0;
};

std::uint64_t siphash13(std::string_view bytes, std::uint64_t k0 = 0, std::uint64_t k1 = 0);

}  // namespace drav::core
